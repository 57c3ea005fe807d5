/* A host written in plain C: load the plug-in, call ShowDlg, print the result.
   It uses the installed header the way a host author would. */
#include <profityear.h>

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [CALLS]\n", argv[0]);
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    ProfitYearShowDlgFn show = (ProfitYearShowDlgFn)dlsym(lib, "ShowDlg");
    if (!show) {
        fprintf(stderr, "dlsym: %s\n", dlerror());
        return 2;
    }
    int calls = argc > 2 ? atoi(argv[2]) : 1;
    for (int i = 0; i < calls; ++i)
        printf("ShowDlg returned %d\n", (int)show());
    return 0;
}
