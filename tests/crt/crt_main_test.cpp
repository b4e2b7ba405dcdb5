// A program for the run-time start-up: WinMain checks what main handed it. Run as
// "crt_main_test alpha 'two words' -x" it returns 0; with "fail" as its argument it returns 1,
// which main must pass on as the exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    if (std::strcmp(lpCmdLine, "fail") == 0)
        return 1;
    const bool ok = hInstance && !hPrevInstance && nCmdShow == SW_SHOWDEFAULT &&
                    std::strcmp(lpCmdLine, "alpha two words -x") == 0;
    if (!ok)
        std::fprintf(stderr, "unexpected: instance %p, command line \"%s\", show %d\n",
                     static_cast<void*>(hInstance), lpCmdLine, nCmdShow);
    return ok ? 0 : 2;
}
