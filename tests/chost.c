/* A host written in plain C: load the plug-in, call ShowDlg, print the result.
 *   chost LIBRARY [CALLS|PLAN] [SETTING...]
 * CALLS calls on the main thread (default 1), or PLAN, a list of where each
 * call runs, in order: m for the main thread, t for a new thread (joined
 * before the next call), e.g. "t,m". The host settings, made before the
 * first call:
 *   round=upward|downward|towardzero    the floating-point rounding mode
 *   flags=none|divbyzero                the floating-point exception flags
 *   preload=PATH                        a library the host loads first
 *   SIGINT=ignore|default|handler       the disposition of SIGINT (SIGTERM too)
 *   setlocale                           setlocale(LC_ALL, ""): the user's locale
 *   stderr=broken                       standard error a pipe whose reader is gone
 *   close=N[,N...]                      closes these of descriptors 0-2 (the host's
 *                                       own lines, and the helper's, go to a copy
 *                                       of standard output)
 *   limit=N                             RLIMIT_NOFILE's soft limit N
 *   free=N                              opens /dev/null until N descriptors are free
 *                                       (below a soft limit of at most 1024)
 *   usr1=call                           on SIGUSR1 a thread calls ShowDlg, then
 *                                       the host kills itself with SIGKILL
 *   meddle                              a thread that, all through the calls,
 *                                       sets SIGWINCH to one handler of the host's
 *                                       or another and opens an inheritable pipe,
 *                                       each every 200 microseconds; after the
 *                                       calls it says whether each stayed as set
 *   alarm=MS[:interrupt]                SIGALRM every MS ms to a handler of the host's,
 *                                       with SA_RESTART unless ":interrupt"
 *   bursts[:interrupt]                  a thread of the host's sends the process bursts
 *                                       of SIGUSR1 and SIGCHLD, to handlers of the
 *                                       host's, while the calls run
 *   xerrors=own|default                 opens an Xlib display of its own (DISPLAY) and
 *                                       sets its own X error and I/O error handlers,
 *                                       or leaves Xlib's defaults; after each call it
 *                                       says whose handlers are in place ("X handlers
 *                                       after call N: error own, I/O own") and, with
 *                                       its own, which handler a BadWindow of its
 *                                       display reaches (", a BadWindow reached own")
 *   during:xerror=second                on SIGUSR2 a thread of the host's sets a second X
 *                                       error handler of its own (a child the dialog
 *                                       starts sends it, with PY_TEST_CHILD)
 * between calls:
 *   between:close=N[,N...]              closes these descriptors
 *   between:free=N                      leaves N descriptors free, as free=N
 *   between:xerror=second               sets a second X error handler of its own
 * and after the last call:
 *   child                               starts /bin/sh, which prints what each
 *                                       descriptor it inherited is ("child: ...")
 *   raise=SIGINT|SIGTERM                raises the signal ("survived ..." after)
 * Afterwards it prints how many of those signals its handlers took
 * ("signals taken: alarm yes, SIGUSR1 yes, ..."), how the C library now
 * reads "1.5", what descriptors 0-2 are ("fd N closed" or "fd N: target"),
 * the locale of the numeric category, the rounding mode and the exception
 * flags, as the host sees them.
 * It uses the installed header the way a host author would. */
#define _POSIX_C_SOURCE 200809L
#include <profityear.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <fenv.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <semaphore.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

static ProfitYearShowDlgFn show;
static FILE *out; /* standard output, or a copy of it when that is closed */

/* What the host's own signal handlers took. */
static volatile sig_atomic_t taken[64]; /* by signal number, all below 32 here */
static volatile sig_atomic_t callsDone;

static void onHostSignal(int number)
{
    if (number > 0 && number < 64)
        taken[number] = 1;
}

static void handle(int number, int restart)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onHostSignal;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(number, &action, NULL);
}

/* Bursts of SIGUSR1 and SIGCHLD at the process every 20 ms until the calls
 * are done; this thread takes none of them itself. */
static void *sendBursts(void *unused)
{
    (void)unused;
    sigset_t mine;
    sigemptyset(&mine);
    sigaddset(&mine, SIGUSR1);
    sigaddset(&mine, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &mine, NULL);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    while (!callsDone) {
        for (int i = 0; i < 20; ++i) {
            kill(getpid(), SIGUSR1);
            kill(getpid(), SIGCHLD);
        }
        nanosleep(&pause, NULL);
    }
    return NULL;
}

static void *callOnThread(void *unused)
{
    (void)unused;
    fprintf(out, "ShowDlg returned %d on a thread\n", (int)show());
    fflush(out);
    return NULL;
}

/* Closes the descriptors listed ("0,2"); the first time, standard output is
 * copied first to a descriptor of its own for the host's and the helper's
 * lines, which the helper is told of. */
static void closeListed(const char *list)
{
    if (out == stdout) {
        const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        char number[16];
        fflush(stdout);
        if (copy < 0 || !(out = fdopen(copy, "w")))
            exit(2);
        snprintf(number, sizeof number, "%d", copy);
        setenv("PY_TEST_REPORT_FD", number, 1);
    }
    for (const char *p = list; *p; ++p)
        if (*p >= '0' && *p <= '2')
            close(*p - '0');
}

static void printStandardDescriptors(void)
{
    for (int fd = 0; fd < 3; ++fd) {
        char link[32], target[512];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = fcntl(fd, F_GETFD) < 0 ? -1 : readlink(link, target, sizeof target - 1);
        if (n < 0)
            fprintf(out, "fd %d closed\n", fd);
        else
            fprintf(out, "fd %d: %.*s\n", fd, (int)n, target);
    }
}

static sem_t usr1;
static void onUsr1(int number)
{
    (void)number;
    sem_post(&usr1);
}

/* A call from another thread while the dialog shows, then the host's end
 * at its hardest. */
static void *callThenDie(void *unused)
{
    (void)unused;
    while (sem_wait(&usr1) != 0)
        ;
    fprintf(out, "ShowDlg returned %d on a thread\n", (int)show());
    fprintf(out, "killing the host\n");
    fflush(out);
    raise(SIGKILL);
    return NULL;
}

/* The host's other work while the dialog shows and a connect runs. */
static volatile sig_atomic_t meddlerStop;
static int meddlerHandlerLost, meddlerPipeMarked;
static void onWinchA(int number) { (void)number; }
static void onWinchB(int number) { (void)number; }

static void *meddle(void *unused)
{
    (void)unused;
    int ends[2] = {-1, -1};
    void (*set)(int) = NULL;
    while (!meddlerStop) {
        struct sigaction action;
        if (set) {
            sigaction(SIGWINCH, NULL, &action);
            meddlerHandlerLost += action.sa_handler != set;
        }
        if (ends[0] >= 0) {
            meddlerPipeMarked += (fcntl(ends[0], F_GETFD) & FD_CLOEXEC) != 0;
            close(ends[0]);
            close(ends[1]);
        }
        if (pipe(ends) != 0)
            ends[0] = ends[1] = -1;
        memset(&action, 0, sizeof action);
        action.sa_handler = set = set == onWinchA ? onWinchB : onWinchA;
        sigaction(SIGWINCH, &action, NULL);
        const struct timespec pause = {0, 200000};
        nanosleep(&pause, NULL);
    }
    if (ends[0] >= 0) {
        meddlerPipeMarked += (fcntl(ends[0], F_GETFD) & FD_CLOEXEC) != 0;
        close(ends[0]);
        close(ends[1]);
    }
    return NULL;
}

/* The host's own Xlib display and handlers. libX11 is loaded only for the
 * setting, so that every other run has a process without it. */
typedef int (*XErrorFn)(Display *, XErrorEvent *);
typedef int (*XIoErrorFn)(Display *);
static XErrorFn (*setXError)(XErrorFn);
static XIoErrorFn (*setXIoError)(XIoErrorFn);
static int (*getXWindowAttributes)(Display *, Window, XWindowAttributes *);
static int (*syncX)(Display *, Bool);
static Display *hostDisplay;
static XErrorFn defaultXError;
static XIoErrorFn defaultXIoError;
static const char *xErrorReached;

static int onXErrorOwn(Display *d, XErrorEvent *e)
{
    (void)d;
    if (e->error_code == BadWindow)
        xErrorReached = "own";
    return 0;
}

static int onXErrorSecond(Display *d, XErrorEvent *e)
{
    (void)d;
    if (e->error_code == BadWindow)
        xErrorReached = "second";
    return 0;
}

static int onXIoError(Display *d)
{
    (void)d;
    fprintf(out, "the host's X I/O error handler\n");
    fflush(out);
    _exit(4);
}

static sem_t xErrorNow;
static void onUsr2(int number)
{
    (void)number;
    sem_post(&xErrorNow);
}

static void *setSecondXError(void *unused)
{
    (void)unused;
    for (;;) {
        while (sem_wait(&xErrorNow) != 0)
            ;
        setXError(onXErrorSecond);
    }
    return NULL;
}

/* A thread that runs `body` once the host is sent `sig`: the handler posts
 * `ready`, which the body waits on. 0 when it could not start. */
static int threadOnSignal(int sig, void (*handler)(int), sem_t *ready, void *(*body)(void *))
{
    pthread_t thread;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sem_init(ready, 0, 0);
    sigaction(sig, &action, NULL);
    return pthread_create(&thread, NULL, body, NULL) == 0;
}

static void *xSymbol(void *lib, const char *name)
{
    void *f = dlsym(lib, name);
    if (!f) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        exit(2);
    }
    return f;
}

static void openXDisplay(int own)
{
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    Display *(*openDisplay)(const char *);
    void *f;
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        exit(2);
    }
    f = xSymbol(lib, "XOpenDisplay");
    memcpy(&openDisplay, &f, sizeof f);
    f = xSymbol(lib, "XSetErrorHandler");
    memcpy(&setXError, &f, sizeof f);
    f = xSymbol(lib, "XSetIOErrorHandler");
    memcpy(&setXIoError, &f, sizeof f);
    f = xSymbol(lib, "XGetWindowAttributes");
    memcpy(&getXWindowAttributes, &f, sizeof f);
    f = xSymbol(lib, "XSync");
    memcpy(&syncX, &f, sizeof f);
    if (!(hostDisplay = openDisplay(NULL))) {
        fprintf(stderr, "XOpenDisplay failed\n");
        exit(2);
    }
    /* Xlib's defaults, as setting one answers with them. */
    defaultXError = setXError(NULL);
    defaultXIoError = setXIoError(NULL);
    if (own) {
        setXError(onXErrorOwn);
        setXIoError(onXIoError);
    }
}

static const char *xErrorName(XErrorFn f)
{
    return f == onXErrorOwn ? "own" : f == onXErrorSecond ? "second" : f == defaultXError ? "default" : "another";
}

/* Whose handlers are in place (read as Xlib allows: set and put back), and
 * with one of the host's, which handler an error of its display reaches. */
static void reportXHandlers(int call)
{
    const XErrorFn error = setXError(onXErrorOwn);
    const XIoErrorFn io = setXIoError(onXIoError);
    XWindowAttributes attributes;
    setXError(error);
    setXIoError(io);
    fprintf(out, "X handlers after call %d: error %s, I/O %s", call, xErrorName(error),
            io == onXIoError ? "own" : io == defaultXIoError ? "default" : "another");
    if (error != defaultXError) {
        xErrorReached = "no handler of the host's";
        /* No client has this id: the server answers BadWindow. */
        getXWindowAttributes(hostDisplay, (Window)0x1ffffff0, &attributes);
        syncX(hostDisplay, False);
        fprintf(out, ", a BadWindow reached %s", xErrorReached);
    }
    fprintf(out, "\n");
    fflush(out);
}

static void limitDescriptors(rlim_t soft)
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = soft;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        exit(2);
}

/* Leaves exactly `count` descriptors free below the soft limit, made 1024
 * first when it is higher, as it is on many machines. */
static void leaveFree(long count)
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur > 1024) {
        limitDescriptors(1024);
        limit.rlim_cur = 1024;
    }
    long free = 0;
    for (long fd = 0; fd < (long)limit.rlim_cur; ++fd)
        free += fcntl((int)fd, F_GETFD) < 0 ? 1 : 0;
    for (; free > count; --free)
        if (open("/dev/null", O_RDONLY | O_CLOEXEC) < 0)
            exit(2);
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
        fprintf(out, "ShowDlg returned %d\n", (int)show());
        fflush(out);
    }
}

static void onSignal(int number)
{
    char line[] = "host handler 00\n";
    line[13] = (char)('0' + number / 10);
    line[14] = (char)('0' + number % 10);
    if (write(STDOUT_FILENO, line, sizeof line - 1) < 0)
        _exit(3);
}

/* SIGINT or SIGTERM named by the text up to `end` (its end when null). */
static int signalNamed(const char *name, const char *end)
{
    const size_t n = end ? (size_t)(end - name) : strlen(name);
    return n == 6 && strncmp(name, "SIGINT", n) == 0 ? SIGINT : n == 7 && strncmp(name, "SIGTERM", n) == 0 ? SIGTERM : 0;
}

static const char *dispositionOf(int number)
{
    struct sigaction now;
    sigaction(number, NULL, &now);
    return now.sa_handler == SIG_IGN ? "ignore" : now.sa_handler == SIG_DFL ? "default"
         : now.sa_handler == onSignal ? "handler" : "another handler";
}

static void listInheritedDescriptors(void)
{
    fflush(out);
    const pid_t child = fork();
    if (child == 0) {
        /* Its input from /dev/null, as a host would start a helper: one line
         * every run can count on, whatever the test runner's descriptors. */
        const int null = open("/dev/null", O_RDONLY);
        if (null > 0) {
            dup2(null, 0);
            close(null);
        }
        execl("/bin/sh", "sh", "-c", "for f in /proc/$$/fd/*; do echo \"child: $(readlink \"$f\")\"; done",
              (char *)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

static int roundingNamed(const char *name)
{
    return strcmp(name, "upward") == 0 ? FE_UPWARD : strcmp(name, "downward") == 0 ? FE_DOWNWARD
         : strcmp(name, "towardzero") == 0 ? FE_TOWARDZERO : FE_TONEAREST;
}

static const char *roundingName(int mode)
{
    return mode == FE_UPWARD ? "upward" : mode == FE_DOWNWARD ? "downward"
         : mode == FE_TOWARDZERO ? "towardzero" : "nearest";
}

static void printFlags(void)
{
    const int set = fetestexcept(FE_ALL_EXCEPT);
    fprintf(out, "floating-point flags%s%s%s%s%s%s\n", set ? "" : " none", set & FE_INVALID ? " invalid" : "",
            set & FE_DIVBYZERO ? " divbyzero" : "", set & FE_OVERFLOW ? " overflow" : "",
            set & FE_UNDERFLOW ? " underflow" : "", set & FE_INEXACT ? " inexact" : "");
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [CALLS|PLAN] [SETTING...]\n", argv[0]);
        return 2;
    }
    out = stdout;
    int watched[2] = {0, 0};
    int raised = 0, child = 0, alarmMs = 0, bursts = 0;
    pthread_t burstThread;
    const char *between = NULL;
    long betweenFree = -1;
    pthread_t meddler;
    int meddling = 0, xErrors = 0, betweenXError = 0;
    for (int i = 3; i < argc; ++i) {
        const char *s = argv[i];
        const char *value = strchr(s, '=');
        if (strncmp(s, "round=", 6) == 0) {
            fesetround(roundingNamed(s + 6));
        } else if (strncmp(s, "flags=", 6) == 0) {
            feclearexcept(FE_ALL_EXCEPT);
            if (strcmp(s + 6, "divbyzero") == 0)
                feraiseexcept(FE_DIVBYZERO);
        } else if (strncmp(s, "preload=", 8) == 0) {
            if (!dlopen(s + 8, RTLD_NOW | RTLD_LOCAL)) {
                fprintf(stderr, "dlopen: %s\n", dlerror());
                return 2;
            }
        } else if (strcmp(s, "setlocale") == 0) {
            setlocale(LC_ALL, "");
        } else if (strcmp(s, "stderr=broken") == 0) {
            int ends[2];
            if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0)
                return 2;
            close(ends[0]);
            close(ends[1]);
        } else if (strncmp(s, "close=", 6) == 0) {
            closeListed(s + 6);
        } else if (strncmp(s, "between:close=", 14) == 0) {
            between = s + 14;
        } else if (strncmp(s, "between:free=", 13) == 0) {
            betweenFree = atol(s + 13);
        } else if (strncmp(s, "limit=", 6) == 0) {
            limitDescriptors((rlim_t)atol(s + 6));
        } else if (strncmp(s, "free=", 5) == 0) {
            leaveFree(atol(s + 5));
        } else if (strcmp(s, "usr1=call") == 0) {
            if (!threadOnSignal(SIGUSR1, onUsr1, &usr1, callThenDie))
                return 2;
        } else if (strcmp(s, "meddle") == 0) {
            meddling = 1;
        } else if (strncmp(s, "alarm=", 6) == 0) {
            alarmMs = atoi(s + 6);
            handle(SIGALRM, strstr(s, ":interrupt") == NULL);
        } else if (strncmp(s, "bursts", 6) == 0) {
            bursts = 1;
            handle(SIGUSR1, strstr(s, ":interrupt") == NULL);
            handle(SIGCHLD, strstr(s, ":interrupt") == NULL);
        } else if (strncmp(s, "xerrors=", 8) == 0) {
            xErrors = 1;
            openXDisplay(strcmp(s + 8, "own") == 0);
        } else if (strcmp(s, "between:xerror=second") == 0) {
            betweenXError = 1;
        } else if (strcmp(s, "during:xerror=second") == 0) {
            if (!setXError || !threadOnSignal(SIGUSR2, onUsr2, &xErrorNow, setSecondXError))
                return 2;
        } else if (strcmp(s, "child") == 0) {
            child = 1;
        } else if (strncmp(s, "raise=", 6) == 0) {
            raised = signalNamed(s + 6, NULL);
        } else if (value && signalNamed(s, value)) {
            const int number = signalNamed(s, value);
            struct sigaction action;
            memset(&action, 0, sizeof action);
            action.sa_handler = strcmp(value + 1, "ignore") == 0 ? SIG_IGN
                              : strcmp(value + 1, "handler") == 0 ? onSignal : SIG_DFL;
            sigaction(number, &action, NULL);
            watched[watched[0] ? 1 : 0] = number;
        } else {
            fprintf(stderr, "unknown setting %s\n", s);
            return 2;
        }
    }

    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    /* ISO C has no cast from an object pointer to a function pointer. */
    void *entry = dlsym(lib, "ShowDlg");
    if (!entry) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        return 2;
    }
    memcpy(&show, &entry, sizeof show);
    if (alarmMs > 0) {
        struct itimerval every;
        memset(&every, 0, sizeof every);
        every.it_interval.tv_sec = alarmMs / 1000;
        every.it_interval.tv_usec = (alarmMs % 1000) * 1000;
        every.it_value = every.it_interval;
        setitimer(ITIMER_REAL, &every, NULL);
    }
    if (bursts && pthread_create(&burstThread, NULL, sendBursts, NULL) != 0)
        return 2;
    if (meddling && pthread_create(&meddler, NULL, meddle, NULL) != 0)
        return 2;
    const char *plan = argc > 2 ? argv[2] : "1";
    int calls = 0;
    // A number calls that many times from the main thread; letters name
    // each call's kind.
    const int repeat = plan[0] >= '0' && plan[0] <= '9' ? atoi(plan) : -1;
    const size_t steps = repeat >= 0 ? (size_t)repeat : strlen(plan);
    for (size_t i = 0; i < steps; ++i) {
        const char kind = repeat >= 0 ? 'm' : plan[i];
        if (kind != 'm' && kind != 't')
            continue;
        if (calls++) {
            if (between)
                closeListed(between);
            if (betweenFree >= 0)
                leaveFree(betweenFree);
            if (betweenXError && setXError)
                setXError(onXErrorSecond);
        }
        call(kind);
        if (xErrors)
            reportXHandlers(calls);
    }
    callsDone = 1;
    if (bursts)
        pthread_join(burstThread, NULL);
    if (alarmMs > 0 || bursts) {
        const struct itimerval off = {{0, 0}, {0, 0}};
        setitimer(ITIMER_REAL, &off, NULL);
        fprintf(out, "signals taken: alarm %s, SIGUSR1 %s, SIGCHLD %s\n", taken[SIGALRM] ? "yes" : "no",
                taken[SIGUSR1] ? "yes" : "no", taken[SIGCHLD] ? "yes" : "no");
    }
    if (meddling) {
        meddlerStop = 1;
        pthread_join(meddler, NULL);
        fprintf(out, "the host's handler %s, its pipes %s\n", meddlerHandlerLost ? "replaced" : "stayed",
                meddlerPipeMarked ? "made close-on-exec" : "stayed inheritable");
    }
    fprintf(out, "1.5 reads as %g\n", strtod("1.5", NULL));
    fprintf(out, "numeric locale %s\n", setlocale(LC_NUMERIC, NULL));
    fprintf(out, "rounding mode %s\n", roundingName(fegetround()));
    printFlags();
    printStandardDescriptors();
    for (int i = 0; i < 2; ++i)
        if (watched[i])
            fprintf(out, "%s %s\n", watched[i] == SIGINT ? "SIGINT" : "SIGTERM", dispositionOf(watched[i]));
    if (child)
        listInheritedDescriptors();
    if (raised) {
        fflush(out);
        raise(raised);
        fprintf(out, "survived %s\n", raised == SIGINT ? "SIGINT" : "SIGTERM");
    }
    fflush(out);
    return 0;
}
