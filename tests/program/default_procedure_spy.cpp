/*
 * Records wrapped DefWindowProcW calls in one process-wide spy, whose log and answer persist until
 * reset.
 */
#include "default_procedure_spy.h"

DefaultProcedureSpy& defaultProcedureSpy()
{
    static DefaultProcedureSpy spy;
    return spy;
}

extern "C" LRESULT __real_DefWindowProcW(HWND, UINT, WPARAM, LPARAM);
extern "C" LRESULT __wrap_DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DefaultProcedureSpy& spy = defaultProcedureSpy();
    spy.calls.push_back({hwnd, message, wParam, lParam});
    // Tests whether an answer is set, so 0 also replaces the real call.
    return spy.answer ? *spy.answer : __real_DefWindowProcW(hwnd, message, wParam, lParam);
}
