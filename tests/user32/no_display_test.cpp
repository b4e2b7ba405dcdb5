// Runs where no display can be reached. SDL would fall back to an invisible offscreen window, so
// creating a window must fail instead, keep the reason, and MessageBoxW must write exactly its one
// line: no complaints from display libraries that could never have connected. The test clears the
// display variables itself before anything opens SDL.
#include <window_system.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The driver SDL_VIDEODRIVER names; empty when unset, which lets the layer choose.
class NoDisplay : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            unsetenv(name);
        setenv("SDL_VIDEODRIVER", GetParam(), 1);
    }
};

int procedureCalls = 0;

LRESULT CALLBACK countingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++procedureCalls;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_P(NoDisplay, CreateWindowFailsAndMessageBoxWritesOneLine)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = countingProcedure;
    wc.lpszClassName = L"Headless";
    RegisterClassExW(&wc);

    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateWindowExW(0, L"Headless", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(MessageBoxW(nullptr, L"No window", L"Viewer", MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Viewer: No window\n");
    EXPECT_EQ(procedureCalls, 0);
    EXPECT_FALSE(present::lastDisplayFailure().empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDisplay, testing::Values("", "x11"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string(info.param) + "Chosen"
                                                : std::string("NoneChosen");
                         });

}  // namespace
