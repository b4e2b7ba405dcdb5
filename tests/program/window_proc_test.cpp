// mainWindowProc's table of messages, and the close sequence it takes part in.
#include "default_procedure_spy.h"
#include "program_fixture.h"

namespace {

// Removes every queued message and returns the last one.
MSG drain()
{
    MSG msg{};
    // PeekMessageW, unlike GetMessageW, also returns nonzero for WM_QUIT, so the quit message
    // lands in msg like the others and the loop ends only once the queue is empty.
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
    // Still queued when the close is dispatched, yet WM_QUIT has to come out after it.
    PostMessageW(window, WM_KEYDOWN, VK_LEFT, 1);
    const MSG last = drain();
    EXPECT_EQ(last.message, UINT{WM_QUIT});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(cameraZ, 1.0f) << "the key before the close was handled";
}

TEST_F(ProgramTest, OtherMessagesGoToTheDefaultProcedureAndReturnItsResult)
{
    DefaultProcedureSpy& spy = defaultProcedureSpy();
    // An unusual value, so a match shows that the result was passed through.
    spy.answer = 0x5EED;
    for (UINT message : {UINT{WM_NULL}, UINT{WM_SHOWWINDOW}, UINT{WM_CHAR}, UINT{WM_USER + 7}}) {
        spy.calls.clear();
        EXPECT_EQ(mainWindowProc(window, message, 1, 2), 0x5EED);
        // Exactly one call, with all four arguments unchanged.
        EXPECT_EQ(spy.calls, (std::vector<DefaultCall>{{window, message, 1, 2}}));
    }
    spy.answer.reset();
}

TEST_F(ProgramTest, ResizeAimsTheProjectionWithoutTheDefaultProcedure)
{
    // Forgets earlier calls, so the final check covers this resize alone.
    defaultProcedureSpy().calls.clear();
    EXPECT_EQ(mainWindowProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 500)), 0);
    // The aspect is 1000 / 500 = 2, so _11 is cot(pi/8) / 2, about 1.2071.
    EXPECT_NEAR(transform(D3DTS_PROJECTION)._11, 2.4142134f / 2.0f, 1e-6f);
    EXPECT_TRUE(defaultProcedureSpy().calls.empty());
}

TEST_F(ProgramTest, CloseIsLeftToTheDefaultProcedureWhichDestroysTheWindow)
{
    EXPECT_EQ(mainWindowProc(window, WM_CLOSE, 0, 0), 0);
    // No drain is needed: the window is gone when the direct call returns.
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
