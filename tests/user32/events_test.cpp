// What the user does, as SDL reports it, and the messages the window receives for it.
#include "test_window.h"

#include <array>
#include <functional>

namespace test {
namespace {

// How a message reaches the window: sent from inside PeekMessageW, or posted and handed out.
enum class Delivery { sent, posted };

struct Expected {
    Delivery delivery;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct EventCase {
    const char* name;
    std::function<void(HWND)> play;
    std::vector<Expected> expected;
};

constexpr LPARAM released = static_cast<LPARAM>(0xC0000000u);
constexpr LPARAM extended = 1 << 24;
constexpr LPARAM altDown = 1 << 29;
constexpr LPARAM wasDown = 1 << 30;

// lParam of a first key press: repeat count 1 and the scan code.
constexpr LPARAM press(LPARAM scanCode)
{
    return 1 | scanCode << 16;
}

std::vector<EventCase> eventCases()
{
    const LPARAM restoredSize = MAKELPARAM(784, 561);
    return {
        {"letter",
         [](HWND h) { pushKey(h, true, SDLK_a); },
         {{Delivery::posted, WM_KEYDOWN, 'A', press(0x1E)}}},
        {"Page Up is extended",
         [](HWND h) { pushKey(h, true, SDLK_PAGEUP); },
         {{Delivery::posted, WM_KEYDOWN, VK_PRIOR, press(0x49) | extended}}},
        {"F10 is a system key",
         [](HWND h) { pushKey(h, true, SDLK_F10); },
         {{Delivery::posted, WM_SYSKEYDOWN, VK_F10, press(0x44)}}},
        {"Alt+F1 is a system key",
         [](HWND h) { pushKey(h, true, SDLK_F1, KMOD_LALT); },
         {{Delivery::posted, WM_SYSKEYDOWN, VK_F1, press(0x3B) | altDown}}},
        {"auto-repeat",
         [](HWND h) { pushKey(h, true, SDLK_LEFT, KMOD_NONE, true); },
         {{Delivery::posted, WM_KEYDOWN, VK_LEFT, press(0x4B) | extended | wasDown}}},
        {"release",
         [](HWND h) { pushKey(h, false, SDLK_ESCAPE); },
         {{Delivery::posted, WM_KEYUP, VK_ESCAPE, press(0x01) | released}}},
        {"release with Alt",
         [](HWND h) { pushKey(h, false, SDLK_x, KMOD_RALT); },
         {{Delivery::posted, WM_SYSKEYUP, 'X', press(0x2D) | altDown | released}}},
        {"Alt itself is a system key",
         [](HWND h) { pushKey(h, false, SDLK_LALT); },
         {{Delivery::posted, WM_SYSKEYUP, VK_MENU, press(0x38) | released}}},
        {"unknown key", [](HWND h) { pushKey(h, true, SDLK_KP_5); }, {}},
        {"resize, reported once",
         [](HWND h) {
             pushWindowEvent(h, SDL_WINDOWEVENT_RESIZED, 500, 400);
             pushWindowEvent(h, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 400);
         },
         {{Delivery::sent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400)}}},
        {"same size again",
         [](HWND h) { pushWindowEvent(h, SDL_WINDOWEVENT_SIZE_CHANGED, 784, 561); },
         {}},
        {"minimise, then restore",
         [](HWND h) {
             pushWindowEvent(h, SDL_WINDOWEVENT_MINIMIZED);
             pushWindowEvent(h, SDL_WINDOWEVENT_RESTORED);
         },
         {{Delivery::sent, WM_SIZE, SIZE_MINIMIZED, 0},
          {Delivery::sent, WM_SIZE, SIZE_RESTORED, restoredSize}}},
        {"maximise",
         [](HWND h) {
             pushWindowEvent(h, SDL_WINDOWEVENT_MAXIMIZED);
             pushWindowEvent(h, SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 740);
         },
         {{Delivery::sent, WM_SIZE, SIZE_MAXIMIZED, restoredSize},
          {Delivery::sent, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1024, 740)}}},
        {"close button",
         [](HWND h) { pushWindowEvent(h, SDL_WINDOWEVENT_CLOSE); },
         {{Delivery::sent, WM_CLOSE, 0, 0}}},
        {"SIGINT or SIGTERM", [](HWND) { pushQuit(); }, {{Delivery::sent, WM_CLOSE, 0, 0}}},
    };
}

using EventTranslation = WindowTest;

TEST_F(EventTranslation, SdlEventsBecomeTheRightMessages)
{
    for (const EventCase& c : eventCases()) {
        SCOPED_TRACE(c.name);
        const HWND hwnd = createWindow();
        ASSERT_TRUE(hwnd);
        // Closing is answered without destroying, so that each case shows only its own messages.
        answer(WM_CLOSE, 0);
        takeReceived();
        c.play(hwnd);

        std::vector<Received> actual;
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
        DestroyWindow(hwnd);
        takePosted();
    }
}

TEST_F(EventTranslation, QuitAsksEveryWindowToClose)
{
    const HWND first = createWindow();
    const HWND second = createWindow();
    takeReceived();
    pushQuit();
    EXPECT_EQ(runUntilQuit(), 0u);
    std::vector<Received> closes;
    for (const Received& r : takeReceived())
        if (r.message == WM_CLOSE)
            closes.push_back(r);
    EXPECT_EQ(closes, (std::vector<Received>{{first, WM_CLOSE, 0, 0}, {second, WM_CLOSE, 0, 0}}));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

TEST_F(EventTranslation, TranslateMessageTypesCharactersAfterTheKey)
{
    struct Typing {
        SDL_Keycode key;
        Uint16 modifiers;
        UINT keyMessage;
        std::optional<std::pair<UINT, WPARAM>> character;
    };
    const std::array<Typing, 7> cases = {{
        {SDLK_g, KMOD_NONE, WM_KEYDOWN, {{WM_CHAR, 'g'}}},
        {SDLK_g, KMOD_LSHIFT, WM_KEYDOWN, {{WM_CHAR, 'G'}}},
        {SDLK_1, KMOD_RSHIFT, WM_KEYDOWN, {{WM_CHAR, '!'}}},
        {SDLK_RETURN, KMOD_NONE, WM_KEYDOWN, {{WM_CHAR, '\r'}}},
        {SDLK_s, KMOD_LALT, WM_SYSKEYDOWN, {{WM_SYSCHAR, 's'}}},
        {SDLK_F1, KMOD_NONE, WM_KEYDOWN, std::nullopt},
        {SDLK_UP, KMOD_NONE, WM_KEYDOWN, std::nullopt},
    }};
    const HWND hwnd = createWindow();
    for (const Typing& typing : cases) {
        SCOPED_TRACE(typing.key);
        pushKey(hwnd, true, typing.key, typing.modifiers);
        MSG key{};
        ASSERT_TRUE(PeekMessageW(&key, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(key.message, typing.keyMessage);
        PostMessageW(hwnd, WM_USER, 0, 0);
        EXPECT_TRUE(TranslateMessage(&key));

        const std::vector<MSG> after = takePosted();
        ASSERT_EQ(after.size(), typing.character ? 2u : 1u);
        EXPECT_EQ(after[0].message, static_cast<UINT>(WM_USER)) << "the character is appended";
        if (typing.character) {
            EXPECT_EQ(after[1].message, typing.character->first);
            EXPECT_EQ(after[1].wParam, typing.character->second);
            EXPECT_EQ(after[1].lParam, key.lParam);
        }
    }
    const MSG notAKey{hwnd, WM_USER, 'a', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&notAKey));
    EXPECT_TRUE(takePosted().empty());
}

}  // namespace
}  // namespace test
