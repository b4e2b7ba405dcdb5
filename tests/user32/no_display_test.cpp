// Runs where no display can be reached (no DISPLAY, WAYLAND_DISPLAY or XDG_RUNTIME_DIR): whichever
// window system is chosen, or none, creating a window must fail without calling its procedure,
// the reason must say why, and MessageBoxW must write exactly its one line, with no complaints
// from display libraries that could never have connected. The connection is tried once per
// process, so each case runs in a process of its own.
#include <window_system.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Choice {
    const char* name;
    const char* setting;  // CONEVIEW_WINDOW_SYSTEM; empty lets the layer choose
    const char* reason;   // a pattern the reason for the failure matches
};

void PrintTo(const Choice& choice, std::ostream* out)
{
    *out << choice.name;
}

class NoDisplay : public testing::TestWithParam<Choice> {};

int procedureCalls = 0;

LRESULT CALLBACK countingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++procedureCalls;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Tries to make a window and shows a message box; ends the process with status 0 when no window
// was made and its procedure never ran. The box's line on stderr ends with why no window system
// could be had.
[[noreturn]] void tryWithoutDisplay(const char* setting)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        unsetenv(name);
    setenv("CONEVIEW_WINDOW_SYSTEM", setting, 1);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = countingProcedure;
    wc.lpszClassName = L"Headless";
    RegisterClassExW(&wc);
    const HWND made = CreateWindowExW(0, L"Headless", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    MessageBoxW(nullptr, L"No window", L"Viewer", MB_ICONERROR);
    std::exit(made == nullptr && procedureCalls == 0 ? 0 : 2);
}

TEST_P(NoDisplay, CreateWindowFailsWithTheReasonAndMessageBoxWritesOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(tryWithoutDisplay(GetParam().setting), testing::ExitedWithCode(0),
                std::string("^Viewer: No window \\[") + GetParam().reason + "\\]\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Choices, NoDisplay,
    testing::Values(
        Choice{"NoneChosen", "",
               "no display is available \\(wayland: .*[Ww]ayland.*; x11: .*DISPLAY.*\\)"},
        Choice{"X11Chosen", "x11", ".*DISPLAY.*"},
        Choice{"WaylandChosen", "wayland", ".*([Ww]ayland|WAYLAND).*"}),
    [](const testing::TestParamInfo<Choice>& info) { return info.param.name; });

}  // namespace
