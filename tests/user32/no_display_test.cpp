// Runs with no display and no driver chosen: SDL would fall back to an invisible offscreen
// window, so creating a window must fail instead, and MessageBoxW says why.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

int procedureCalls = 0;

LRESULT CALLBACK countingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++procedureCalls;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(NoDisplay, CreateWindowFailsAndMessageBoxSaysWhy)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = countingProcedure;
    wc.lpszClassName = L"Headless";
    ASSERT_NE(RegisterClassExW(&wc), 0);

    EXPECT_EQ(CreateWindowExW(0, L"Headless", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(procedureCalls, 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, L"No window", L"Viewer", MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Viewer: No window (no display available)\n");
}

}  // namespace
