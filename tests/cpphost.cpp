// A host written in C++ without Qt: it catches what ShowDlg raises.
#include <profityear.h>

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <exception>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return 2;
    auto show = reinterpret_cast<ProfitYearShowDlgFn>(dlsym(lib, "ShowDlg"));
    if (!show)
        return 2;
    try {
        std::printf("ShowDlg returned %d\n", int(show()));
    } catch (const std::exception &e) {
        std::printf("ShowDlg raised: %s\n", e.what());
    }
    return 0;
}
