// Sees every call the program makes to DefWindowProcW: program_tests link with
// --wrap=DefWindowProcW, which sends the calls through the spy to the real function. A test can
// also have the spy answer in the real function's place, to see that the window procedure returns
// what the default procedure returned.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

struct DefaultCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

    bool operator==(const DefaultCall&) const = default;
};

struct DefaultProcedureSpy {
    std::vector<DefaultCall> calls;
    std::optional<LRESULT> answer;  // when set, returned instead of calling the real function
};

// The spy that the wrapped DefWindowProcW reports to.
DefaultProcedureSpy& defaultProcedureSpy();
