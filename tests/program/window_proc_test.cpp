// mainWindowProc's table of messages, and the close sequence it takes part in.
#include "program_fixture.h"

namespace {

// Removes every queued message and returns the last one.
MSG drain()
{
    MSG msg{};
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return msg;
}

TEST_F(ProgramTest, DestroyPostsQuitWithExitCodeZero)
{
    EXPECT_EQ(mainWindowProc(window, WM_DESTROY, 0, 0), 0);
    const MSG last = drain();
    EXPECT_EQ(last.message, UINT{WM_QUIT});
    EXPECT_EQ(last.wParam, 0u);
}

TEST_F(ProgramTest, CloseDestroysTheWindowAndQuitComesLast)
{
    PostMessageW(window, WM_KEYDOWN, VK_PRIOR, 1);
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_KEYDOWN, VK_LEFT, 1);
    const MSG last = drain();
    EXPECT_EQ(last.message, UINT{WM_QUIT});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(cameraZ, 1.0f) << "the key before the close was handled";
}

TEST_F(ProgramTest, OtherMessagesGoToTheDefaultProcedure)
{
    for (UINT message : {UINT{WM_NULL}, UINT{WM_SHOWWINDOW}, UINT{WM_CHAR}, UINT{WM_USER + 7}}) {
        EXPECT_EQ(mainWindowProc(window, message, 1, 2), DefWindowProcW(window, message, 1, 2));
        EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_EQ(mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 500)), 0);
    EXPECT_NEAR(transform(D3DTS_PROJECTION)._11, 2.4142134f / 2.0f, 1e-6f);
}

}  // namespace
