// What the user and the window manager do, as the window system reports it, and the messages the
// window receives for it.
#include "test_window.h"

#include "headless/headless.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <csignal>
#include <functional>

namespace test {
namespace {

using windowing::WindowEvent;
using windowing::WindowState;

// How a message reaches the window: sent from inside PeekMessageW, or posted and handed out.
enum class Delivery { sent, posted };

// The window is missing here because it does not exist until the case runs; the test fills it in.
struct Expected {
    Delivery delivery;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One event sequence played on a fresh window. An empty expected list asserts that the window gets
// nothing, neither sent nor posted.
struct EventCase {
    const char* name;
    std::function<void(HWND)> play;
    std::vector<Expected> expected;
};

// Bits 31 and 30 together: the key is going up, and it was down before.
constexpr LPARAM released = static_cast<LPARAM>(0xC0000000u);
// Bit 24 marks keys such as Page Up and the arrows, which share scan codes with the numeric
// keypad.
constexpr LPARAM extended = 1 << 24;
// Bit 29 is set while Alt is held. The release of Alt itself comes without it, though it is still
// a system key message.
constexpr LPARAM altDown = 1 << 29;
// Bit 30 alone: the key was already down, which marks a press as auto-repeat.
constexpr LPARAM wasDown = 1 << 30;

// lParam of a first key press: repeat count 1 and the scan code.
constexpr LPARAM press(LPARAM scanCode)
{
    // The shift binds tighter than the or, so press(0x1E) is 0x1E0001.
    return 1 | scanCode << 16;
}

std::vector<EventCase> eventCases()
{
    // The client area of the 800x600 window that createWindow makes: the frame takes 16 pixels
    // across and 39 down.
    const LPARAM restoredSize = MAKELPARAM(784, 561);
    return {
        {"letter",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_a}); },
         {{Delivery::posted, WM_KEYDOWN, 'A', press(0x1E)}}},
        {"Page Up is extended",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_Prior}); },
         {{Delivery::posted, WM_KEYDOWN, VK_PRIOR, press(0x49) | extended}}},
        {"F10 is a system key",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_F10}); },
         {{Delivery::posted, WM_SYSKEYDOWN, VK_F10, press(0x44)}}},
        {"Alt+F1 is a system key",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_F1, .alt = true}); },
         {{Delivery::posted, WM_SYSKEYDOWN, VK_F1, press(0x3B) | altDown}}},
        {"auto-repeat",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_Left, .repeated = true}); },
         {{Delivery::posted, WM_KEYDOWN, VK_LEFT, press(0x4B) | extended | wasDown}}},
        {"release",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_Escape, .pressed = false}); },
         {{Delivery::posted, WM_KEYUP, VK_ESCAPE, press(0x01) | released}}},
        {"release with Alt",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_x, .pressed = false, .alt = true}); },
         {{Delivery::posted, WM_SYSKEYUP, 'X', press(0x2D) | altDown | released}}},
        {"Alt itself is a system key",
         [](HWND h) { injectKey(h, {.keysym = XKB_KEY_Alt_L, .pressed = false}); },
         {{Delivery::posted, WM_SYSKEYUP, VK_MENU, press(0x38) | released}}},
        {"unknown key", [](HWND h) { injectKey(h, {.keysym = XKB_KEY_KP_Begin}); }, {}},
        {"resize, reported once",
         [](HWND h) {
             // The second event repeats the size the window now has, so one WM_SIZE is expected
             // for the two.
             inject(h, {.kind = WindowEvent::Kind::resized, .size = {500, 400}});
             inject(h, {.kind = WindowEvent::Kind::resized, .size = {500, 400}});
         },
         {{Delivery::sent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400)}}},
        {"same size again",
         [](HWND h) {
             // This is the client size the window was created with, so nothing has changed and no
             // message is due.
             inject(h, {.kind = WindowEvent::Kind::resized, .size = {784, 561}});
         },
         {}},
        {"minimise, then restore",
         [](HWND h) {
             // No resized event accompanies the restore, so the size in the second WM_SIZE must be
             // the one remembered from before minimising.
             inject(h, {.kind = WindowEvent::Kind::stateChanged, .state = WindowState::minimised});
             inject(h, {.kind = WindowEvent::Kind::stateChanged, .state = WindowState::normal});
         },
         {{Delivery::sent, WM_SIZE, SIZE_MINIMIZED, 0},
          {Delivery::sent, WM_SIZE, SIZE_RESTORED, restoredSize}}},
        {"maximise",
         [](HWND h) {
             // The state arrives before the new size. The first WM_SIZE therefore says maximised
             // with the old size, and the second brings 1024x740.
             inject(h, {.kind = WindowEvent::Kind::stateChanged, .state = WindowState::maximised});
             inject(h, {.kind = WindowEvent::Kind::resized, .size = {1024, 740}});
         },
         {{Delivery::sent, WM_SIZE, SIZE_MAXIMIZED, restoredSize},
          {Delivery::sent, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 740)}}},
        {"close button",
         [](HWND h) { inject(h, {WindowEvent::Kind::closeRequested}); },
         {{Delivery::sent, WM_CLOSE, 0, 0}}},
        {"SIGINT", [](HWND) { std::raise(SIGINT); }, {{Delivery::sent, WM_CLOSE, 0, 0}}},
        {"the quit request",
         [](HWND) { windowing::headless::inject({WindowEvent::Kind::quitRequested}); },
         {{Delivery::sent, WM_CLOSE, 0, 0}}},
    };
}

using EventTranslation = WindowTest;

// Sent messages are found in the procedure's record and posted ones in the queue, so the two kinds
// are compared separately. The order within a kind is checked, but not the order between a sent
// and a posted message.
TEST_F(EventTranslation, WindowSystemEventsBecomeTheRightMessages)
{
    for (const EventCase& c : eventCases()) {
        SCOPED_TRACE(c.name);
        // A new window per case keeps a minimised or resized state from leaking into the next one.
        const HWND hwnd = createWindow();
        ASSERT_TRUE(hwnd);
        // Closing is answered without destroying, so that each case shows only its own messages.
        answer(WM_CLOSE, 0);
        // Drops the messages of creation, and those left from destroying the previous case's
        // window.
        takeReceived();
        c.play(hwnd);

        std::vector<Received> actual;
        // Emptying the queue is also what delivers the sent messages, so this has to come before
        // the takeReceived below.
        for (const MSG& msg : takePosted())
            actual.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
        std::vector<Received> expected;
        for (const Expected& e : c.expected)
            if (e.delivery == Delivery::posted)
                expected.push_back({hwnd, e.message, e.wParam, e.lParam});
        EXPECT_EQ(actual, expected) << "posted";

        expected.clear();
        for (const Expected& e : c.expected)
            if (e.delivery == Delivery::sent)
                expected.push_back({hwnd, e.message, e.wParam, e.lParam});
        EXPECT_EQ(takeReceived(), expected) << "sent";
        // Destroying runs the procedure's WM_DESTROY branch, which posts a quit. The queue is
        // emptied afterwards so that WM_QUIT does not show up as a posted message of the next
        // case.
        DestroyWindow(hwnd);
        takePosted();
    }
}

TEST_F(EventTranslation, QuitAsksEveryWindowToClose)
{
    const HWND first = createWindow();
    const HWND second = createWindow();
    takeReceived();
    // Injected directly, without the helper that fills in a window, because the request is
    // addressed to no window in particular.
    windowing::headless::inject({WindowEvent::Kind::quitRequested});
    // WM_CLOSE is not answered here, so the default handling destroys the windows. Both must be
    // closed before WM_QUIT is handed out, or the loop would end with one still open.
    EXPECT_EQ(runUntilQuit(), 0u);
    std::vector<Received> closes;
    for (const Received& r : takeReceived())
        if (r.message == WM_CLOSE)
            closes.push_back(r);
    // The windows are asked in the order of their creation.
    EXPECT_EQ(closes, (std::vector<Received>{{first, WM_CLOSE, 0, 0}, {second, WM_CLOSE, 0, 0}}));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(EventTranslation, TranslateMessageTypesCharactersAfterTheKey)
{
    struct Typing {
        std::uint32_t keysym;
        bool shift;
        bool alt;
        UINT keyMessage;
        // Empty for keys that type nothing, such as F1 and the arrows.
        std::optional<std::pair<UINT, WPARAM>> character;
    };
    const std::array<Typing, 7> cases = {{
        {XKB_KEY_g, false, false, WM_KEYDOWN, {{WM_CHAR, 'g'}}},
        {XKB_KEY_g, true, false, WM_KEYDOWN, {{WM_CHAR, 'G'}}},
        {XKB_KEY_1, true, false, WM_KEYDOWN, {{WM_CHAR, '!'}}},
        {XKB_KEY_Return, false, false, WM_KEYDOWN, {{WM_CHAR, '\r'}}},
        {XKB_KEY_s, false, true, WM_SYSKEYDOWN, {{WM_SYSCHAR, 's'}}},
        {XKB_KEY_F1, false, false, WM_KEYDOWN, std::nullopt},
        {XKB_KEY_Up, false, false, WM_KEYDOWN, std::nullopt},
    }};
    const HWND hwnd = createWindow();
    for (const Typing& typing : cases) {
        SCOPED_TRACE(typing.keysym);
        injectKey(hwnd, {.keysym = typing.keysym, .alt = typing.alt, .shift = typing.shift});
        MSG key{};
        // Takes the key message by itself, so that TranslateMessage can be called by hand after
        // another message has been queued.
        ASSERT_TRUE(PeekMessageW(&key, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(key.message, typing.keyMessage);
        // A marker queued ahead of the translation: the character must land behind it, which shows
        // that it is posted at the end and not put in front.
        PostMessageW(hwnd, WM_USER, 0, 0);
        // The result is true even for F1 and Up, which add no character: it tells that the message
        // was a key message.
        EXPECT_TRUE(TranslateMessage(&key));

        const std::vector<MSG> after = takePosted();
        ASSERT_EQ(after.size(), typing.character ? 2u : 1u);
        EXPECT_EQ(after[0].message, static_cast<UINT>(WM_USER)) << "the character is appended";
        if (typing.character) {
            EXPECT_EQ(after[1].message, typing.character->first);
            EXPECT_EQ(after[1].wParam, typing.character->second);
            // The character message carries the lParam of the key press it came from.
            EXPECT_EQ(after[1].lParam, key.lParam);
        }
    }
    // The wParam would pass for a character, but the message is no key message, so it must be
    // refused and nothing queued.
    const MSG notAKey{hwnd, WM_USER, 'a', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&notAKey));
    EXPECT_TRUE(takePosted().empty());
}

}  // namespace
}  // namespace test
