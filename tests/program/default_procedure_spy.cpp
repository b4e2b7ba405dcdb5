/*
 * Logs each wrapped DefWindowProcW call, then returns the preset answer or, without one, the real
 * function's result.
 */
#include "default_procedure_spy.h"

DefaultProcedureSpy& defaultProcedureSpy()
{
    static DefaultProcedureSpy spy;
    return spy;
}

// The linker's --wrap pairs these symbols by exact spelling, so extern "C" keeps the compiler from
// mangling them again.
extern "C" LRESULT __real__Z14DefWindowProcWP6HWND__jml(HWND, UINT, WPARAM, LPARAM);
extern "C" LRESULT __wrap__Z14DefWindowProcWP6HWND__jml(HWND hwnd, UINT message, WPARAM wParam,
                                                        LPARAM lParam)
{
    DefaultProcedureSpy& spy = defaultProcedureSpy();
    spy.calls.push_back({hwnd, message, wParam, lParam});
    return spy.answer ? *spy.answer
                      : __real__Z14DefWindowProcWP6HWND__jml(hwnd, message, wParam, lParam);
}
