/* A host written in plain C: load the plug-in, call ShowDlg, print the result.
 *   chost LIBRARY [CALLS]   CALLS calls on the main thread (default 1)
 *   chost LIBRARY PLAN      PLAN is a list of where each call runs, in
 *                           order: m for the main thread, t for a new thread
 *                           (joined before the next call), e.g. "t,m".
 * Afterwards it prints how the C library now reads "1.5" and the locale of
 * the numeric category, as a host that never called setlocale sees them.
 * It uses the installed header the way a host author would. */
#include <profityear.h>

#include <dlfcn.h>
#include <locale.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static ProfitYearShowDlgFn show;

static void *callOnThread(void *unused)
{
    (void)unused;
    printf("ShowDlg returned %d on a thread\n", (int)show());
    fflush(stdout);
    return NULL;
}

static void call(char where)
{
    if (where == 't') {
        pthread_t thread;
        if (pthread_create(&thread, NULL, callOnThread, NULL) != 0) {
            fprintf(stderr, "pthread_create failed\n");
            exit(2);
        }
        pthread_join(thread, NULL);
    } else {
        printf("ShowDlg returned %d\n", (int)show());
        fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [CALLS|PLAN]\n", argv[0]);
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    show = (ProfitYearShowDlgFn)dlsym(lib, "ShowDlg");
    if (!show) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        return 2;
    }
    const char *plan = argc > 2 ? argv[2] : "1";
    if (plan[0] >= '0' && plan[0] <= '9') {
        for (int i = atoi(plan); i > 0; --i)
            call('m');
    } else {
        for (const char *p = plan; *p; ++p)
            if (*p == 'm' || *p == 't')
                call(*p);
    }
    printf("1.5 reads as %g\n", strtod("1.5", NULL));
    printf("numeric locale %s\n", setlocale(LC_NUMERIC, NULL));
    fflush(stdout);
    return 0;
}
