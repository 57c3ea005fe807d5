/*
 * A plain C host for Windows: loads the plug-in with LoadLibraryW (a bare
 * name or a full path), finds ShowDlg with GetProcAddress and calls it the
 * given number of times. A watcher thread waits for the dialog's window,
 * reports its caption and closes it with WM_CLOSE, as the user's close
 * command would.
 *   chost.exe <library> <calls>
 * Prints "caption <text>" per window (and "text <text>" for a message
 * box) and "ShowDlg returned <n>" per call.
 */
#include <profityear.h>

#include <windows.h>
#include <shellapi.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static const WCHAR kCaption[] = L"損益統計分析圖";
static int calls = 1;

static void printUtf8(const char *label, const WCHAR *text)
{
    char buf[512];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, NULL, NULL);
    printf("%s %s\n", label, buf);
    fflush(stdout);
}

/* What is on the screen instead, for the failure's report. */
static BOOL CALLBACK listWindow(HWND w, LPARAM unused)
{
    (void)unused;
    WCHAR title[256] = {0};
    if (IsWindowVisible(w) && GetWindowTextW(w, title, 255) > 0)
        printUtf8("  window", title);
    return TRUE;
}

/* Waits up to 60 s for a visible window titled kCaption. */
static HWND waitForDialog(void)
{
    for (int i = 0; i < 600; ++i) {
        HWND w = FindWindowW(NULL, kCaption);
        if (w && IsWindowVisible(w))
            return w;
        Sleep(100);
    }
    return NULL;
}

static DWORD WINAPI watch(LPVOID unused)
{
    (void)unused;
    for (int i = 0; i < calls; ++i) {
        HWND w = waitForDialog();
        if (!w) {
            printf("no dialog window appeared; visible windows:\n");
            EnumWindows(listWindow, 0);
            fflush(stdout);
            ExitProcess(3);
        }
        WCHAR title[128] = {0};
        GetWindowTextW(w, title, 127);
        printUtf8("caption", title);
        /* A system message box keeps its text in a static control. */
        WCHAR text[512] = {0};
        if (GetDlgItemTextW(w, 0xFFFF, text, 511) > 0)
            printUtf8("text", text);
        Sleep(300); /* let it finish showing */
        PostMessageW(w, WM_CLOSE, 0, 0);
        for (int j = 0; j < 300 && IsWindow(w) && IsWindowVisible(w); ++j)
            Sleep(100);
        if (IsWindow(w) && IsWindowVisible(w)) {
            printf("the dialog did not close\n");
            fflush(stdout);
            ExitProcess(4);
        }
    }
    return 0;
}

int main(void)
{
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        printf("usage: chost <library> <calls>\n");
        return 2;
    }
    calls = _wtoi(argv[2]);
    HMODULE lib = LoadLibraryW(argv[1]);
    if (!lib) {
        printf("LoadLibraryW failed: %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    ProfitYearShowDlgFn show = (ProfitYearShowDlgFn)(void (*)(void))GetProcAddress(lib, "ShowDlg");
    if (!show) {
        printf("no ShowDlg\n");
        return 2;
    }
    HANDLE watcher = CreateThread(NULL, 0, watch, NULL, 0, NULL);
    for (int i = 0; i < calls; ++i) {
        const int32_t r = show();
        printf("ShowDlg returned %d\n", (int)r);
        fflush(stdout);
    }
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);
    LocalFree(argv);
    return 0;
}
