// A program that ends with its window still open, on each driver: the window and then the
// connection close at exit, and the process ends with the program's own status and nothing on
// stderr. Under the sanitizers, a window closed through a driver already destroyed, or anything
// left to leak, fails it. Each case ends a process of its own.
#include "x_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Driver {
    const char* name;  // CONEVIEW_WINDOW_SYSTEM
    bool needsXServer;
};

void PrintTo(const Driver& driver, std::ostream* out)
{
    *out << driver.name;
}

class OpenAtExit : public testing::TestWithParam<Driver> {};

// Shows a window and ends the process with it open; status 0 when the window was made.
[[noreturn]] void exitWithWindowOpen(const char* system)
{
    setenv("CONEVIEW_WINDOW_SYSTEM", system, 1);
    // A handle asked about before any window: the process's state is then made before the
    // connection, and must still outlive nothing that closes through it.
    IsWindow(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"Open At Exit";
    RegisterClassExW(&wc);
    const HWND window = CreateWindowExW(0, L"Open At Exit", L"open at exit", WS_OVERLAPPEDWINDOW, 0,
                                        0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);
    std::exit(window ? 0 : 2);
}

TEST_P(OpenAtExit, EndsWithItsStatusAndNothingOnStderr)
{
    std::unique_ptr<e2e::XServer> server;
    if (GetParam().needsXServer) {
        server = std::make_unique<e2e::XServer>(1024, 768);
        setenv("DISPLAY", server->displayName().c_str(), 1);
    }
    EXPECT_EXIT(exitWithWindowOpen(GetParam().name), testing::ExitedWithCode(0), "^$");
}

INSTANTIATE_TEST_SUITE_P(Drivers, OpenAtExit,
                         testing::Values(Driver{"headless", false}, Driver{"x11", true}),
                         [](const testing::TestParamInfo<Driver>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
