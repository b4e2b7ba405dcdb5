// Window creation, showing, closing and handle checks, seen from the window procedure.
#include "headless/headless.h"
#include "test_window.h"

#include <window_id.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <csignal>
#include <cstring>

namespace test {
namespace {

using WindowLifetime = WindowTest;
using windowing::WindowEvent;
using windowing::WindowState;

// The window system's record of the window.
windowing::headless::WindowInfo systemWindow(HWND hwnd)
{
    // A missing record fails the test but does not end it; the caller then compares against a
    // default one.
    const auto info = windowing::headless::windowInfo(user32::windowId(hwnd));
    EXPECT_TRUE(info) << "the window system has no window for it";
    return info.value_or(windowing::headless::WindowInfo{});
}

// What an 800x600 overlapped window leaves inside its frame: 800 - 16 across and 600 - 39 down.
constexpr LPARAM clientSize = MAKELPARAM(784, 561);

// Follows one window through create, show, minimise, restore and hide. After the steps that change
// it, the test compares the messages received with the window system's own record, so that the two
// cannot drift apart.
TEST_F(WindowLifetime, CreationAndShowingSendTheirMessagesInOrder)
{
    const HWND hwnd = createWindow();
    ASSERT_TRUE(hwnd);
    // No message is pumped before this check: the three messages arrive while CreateWindowExW is
    // still running.
    EXPECT_EQ(takeReceived(), (std::vector<Received>{{hwnd, WM_NCCREATE, 0, 0},
                                                     {hwnd, WM_CREATE, 0, 0},
                                                     {hwnd, WM_SIZE, SIZE_RESTORED, clientSize}}));
    const windowing::headless::WindowInfo made = systemWindow(hwnd);
    EXPECT_EQ(made.size, (windowing::ClientSize{784, 561}));
    EXPECT_EQ(made.title, "Our Direct3D Program");
    // The style does not include WS_VISIBLE, so the window stays hidden until ShowWindow.
    EXPECT_EQ(made.state, WindowState::hidden);
    EXPECT_TRUE(made.resizable);

    // ShowWindow returns whether the window was visible before the call, not whether it succeeded;
    // hence false here and true from the next call on.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWDEFAULT));
    EXPECT_EQ(takeReceived(), (std::vector<Received>{{hwnd, WM_SHOWWINDOW, TRUE, 0},
                                                     {hwnd, WM_SIZE, SIZE_RESTORED, clientSize}}));
    EXPECT_EQ(systemWindow(hwnd).state, WindowState::normal);
    // The window is already shown, so nothing changes and no message may be sent.
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(takeReceived().empty());

    RECT rect{};
    ASSERT_TRUE(GetClientRect(hwnd, &rect));
    EXPECT_EQ(rect.right, 784);
    EXPECT_EQ(rect.bottom, 561);
    EXPECT_TRUE(ShowWindow(hwnd, SW_MINIMIZE));
    EXPECT_EQ(takeReceived(), (std::vector<Received>{{hwnd, WM_SIZE, SIZE_MINIMIZED, 0}}));
    EXPECT_EQ(systemWindow(hwnd).state, WindowState::minimised);
    // A minimised window has an empty client area, in line with the 0 in its WM_SIZE.
    ASSERT_TRUE(GetClientRect(hwnd, &rect));
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    // True, because a minimised window still counts as visible.
    EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));
    EXPECT_EQ(takeReceived(), (std::vector<Received>{{hwnd, WM_SIZE, SIZE_RESTORED, clientSize}}));
    EXPECT_EQ(systemWindow(hwnd).state, WindowState::normal);
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    // Hiding changes no size, so there is no WM_SIZE, unlike on first showing.
    EXPECT_EQ(takeReceived(), (std::vector<Received>{{hwnd, WM_SHOWWINDOW, FALSE, 0}}));
    EXPECT_EQ(systemWindow(hwnd).state, WindowState::hidden);
}

TEST_F(WindowLifetime, TitleIsConvertedToUtf8)
{
    // The three characters past ASCII need two, three and four bytes in UTF-8; the last lies
    // beyond U+FFFF.
    const HWND hwnd = CreateWindowExW(0, className, L"Kegel \u00e4 \u20ac \U0001F600", 0, 0, 0, 200,
                                      100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(systemWindow(hwnd).title, "Kegel \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80");
    // The style is 0, so the window has no sizing frame. The overlapped style in the test above
    // gives a resizable one.
    EXPECT_FALSE(systemWindow(hwnd).resizable);
    // This window was not made through createWindow, so TearDown does not know of it.
    DestroyWindow(hwnd);
}

// Each way of closing the window, as the user or the system triggers it.
struct CloseTrigger {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // window as an argument.
    void (*trigger)(HWND hwnd);
};

const std::array<CloseTrigger, 4> closeTriggers = {{
    {"close button", [](HWND hwnd) { inject(hwnd, {WindowEvent::Kind::closeRequested}); }},
    {"SIGTERM", [](HWND) { std::raise(SIGTERM); }},
    {"Alt+F4", [](HWND hwnd) { injectKey(hwnd, {.keysym = XKB_KEY_F4, .alt = true}); }},
    {"posted WM_CLOSE", [](HWND hwnd) { PostMessageW(hwnd, WM_CLOSE, 0, 0); }},
}};

TEST_F(WindowLifetime, EveryWayOfClosingEndsInDestroyThenQuit)
{
    for (const CloseTrigger& close : closeTriggers) {
        SCOPED_TRACE(close.name);
        const HWND hwnd = createWindow();
        ASSERT_TRUE(hwnd);
        ShowWindow(hwnd, SW_SHOWDEFAULT);
        // Drops the messages of creating and showing, so that the record starts with the trigger.
        takeReceived();
        close.trigger(hwnd);

        // The exit code is the 0 that the procedure passes to PostQuitMessage on WM_DESTROY.
        EXPECT_EQ(runUntilQuit(), 0u);
        std::vector<UINT> messages;
        // Alt+F4 arrives as a key message and may type a character on its way through the loop.
        // Leaving these out lets one expected list serve for all the triggers.
        for (const Received& r : takeReceived())
            if (r.message != WM_SYSKEYDOWN && r.message != WM_SYSCHAR)
                messages.push_back(r.message);
        EXPECT_EQ(messages, (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
        EXPECT_FALSE(IsWindow(hwnd));
        MSG msg;
        // The queue must be empty now, which also means the next trigger does not start with an
        // old quit pending.
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT comes once";
    }
}

TEST_F(WindowLifetime, DestroyingDropsTheWindowsQueuedMessages)
{
    const HWND hwnd = createWindow();
    const HWND other = createWindow();
    takeReceived();
    // Queued before the close and never taken, this message has to vanish with its window, while
    // the one for the other window stays.
    PostMessageW(hwnd, WM_USER, 0, 0);
    PostMessageW(other, WM_USER + 1, 0, 0);
    // Both become sent messages in one pump; closing destroys the window before WM_SIZE is due.
    inject(hwnd, {WindowEvent::Kind::closeRequested});
    inject(hwnd, {.kind = WindowEvent::Kind::resized, .size = {300, 200}});

    // This first pump handles the close. Default handling destroys the window at once, so neither
    // its queued WM_USER nor the later resize has a target any more.
    const std::vector<MSG> posted = takePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_USER + 1));
    // The quit comes from the destroyed window's WM_DESTROY and follows the remaining posted
    // message.
    EXPECT_EQ(posted[1].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(takeReceived(),
              (std::vector<Received>{
                  {hwnd, WM_CLOSE, 0, 0}, {hwnd, WM_DESTROY, 0, 0}, {hwnd, WM_NCDESTROY, 0, 0}}));
}

TEST_F(WindowLifetime, ProcedureCanRefuseCreation)
{
    struct Refusal {
        UINT message;
        LRESULT result;
        std::vector<UINT> expected;
    };
    // Refusing WM_NCCREATE ends creation at once, with no destroy messages. Returning -1 from
    // WM_CREATE comes later, so the half-made window is taken down through WM_DESTROY and
    // WM_NCDESTROY.
    const std::array<Refusal, 2> refusals = {{
        {WM_NCCREATE, FALSE, {WM_NCCREATE}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    }};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        // Replaces the previous answer, so in the second pass WM_NCCREATE gets its default
        // handling again and creation gets as far as WM_CREATE.
        answer(refusal.message, refusal.result);
        EXPECT_EQ(createWindow(), nullptr);
        std::vector<UINT> messages;
        for (const Received& r : takeReceived())
            messages.push_back(r.message);
        EXPECT_EQ(messages, refusal.expected);
    }
}

TEST_F(WindowLifetime, StaleAndMadeUpHandlesAreRejected)
{
    const HWND destroyed = createWindow();
    DestroyWindow(destroyed);
    // Created right after the destruction, so that the old handle is tested against a live window
    // that might be mistaken for it. The two handle values must differ.
    const HWND reusesTheSlot = createWindow();
    ASSERT_TRUE(reusesTheSlot);
    ASSERT_NE(destroyed, reusesTheSlot);
    ASSERT_TRUE(IsWindow(reusesTheSlot));
    // Clears the creation messages and the quit left by the destroyed window, so that the checks
    // at the end see just what the invalid handles cause.
    takeReceived();
    takePosted();

    // The address of a local variable is a readable pointer that is no window, unlike the made-up
    // number beside it.
    int object = 0;
    const std::array<HWND, 3> invalid = {destroyed, reinterpret_cast<HWND>(0x12345678),
                                         reinterpret_cast<HWND>(&object)};
    for (HWND hwnd : invalid) {
        SCOPED_TRACE(hwnd);
        RECT rect{1, 2, 3, 4};
        MSG msg{hwnd, WM_USER, 0, 0, 0, {0, 0}};
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_FALSE(GetClientRect(hwnd, &rect));
        // The sum 1 + 2 + 3 + 4 = 10 shows that the failed call did not write to the rectangle.
        EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 10) << "rect untouched";
        EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(DispatchMessageW(&msg), 0);
        EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
        EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
        EXPECT_EQ(user32::windowId(hwnd), 0u);
    }
    // The calls above included WM_CLOSE and DestroyWindow on the old handle. The live window must
    // have survived them and received nothing.
    EXPECT_TRUE(IsWindow(reusesTheSlot));
    EXPECT_TRUE(takeReceived().empty());
    EXPECT_TRUE(takePosted().empty());
}

TEST_F(WindowLifetime, ClassesAreCheckedAndFoundByName)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"Another Class";

    // The copies differ from a valid class in one field, so a refusal can be put down to that
    // field.
    WNDCLASSEXW badSize = wc;
    badSize.cbSize = sizeof wc - 4;
    WNDCLASSEXW noProcedure = wc;
    noProcedure.lpfnWndProc = nullptr;
    WNDCLASSEXW noName = wc;
    noName.lpszClassName = nullptr;
    WNDCLASSEXW sameNameOtherCase = wc;
    sameNameOtherCase.lpszClassName = L"ANOTHER class";

    EXPECT_EQ(RegisterClassExW(nullptr), 0);
    EXPECT_EQ(RegisterClassExW(&badSize), 0);
    EXPECT_EQ(RegisterClassExW(&noProcedure), 0);
    EXPECT_EQ(RegisterClassExW(&noName), 0);
    // Registered after the broken variants, which shows that their failures did not take the name.
    // The duplicate check below needs this class to exist.
    const ATOM atom = RegisterClassExW(&wc);
    EXPECT_NE(atom, 0);
    // Class names are compared without regard to case, so this counts as the same name.
    EXPECT_EQ(RegisterClassExW(&sameNameOtherCase), 0);

    const auto create = [](LPCWSTR name) {
        return CreateWindowExW(0, name, L"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(create(L"No Such Class"), nullptr);
    EXPECT_EQ(create(nullptr), nullptr);
    const HWND byName = create(L"another CLASS");
    // The atom is passed in place of the name pointer and must find the same class.
    const HWND byAtom = create(MAKEINTRESOURCEW(atom));
    EXPECT_TRUE(byName);
    EXPECT_TRUE(byAtom);
    // These windows use DefWindowProcW directly, so destroying them records nothing and posts no
    // quit.
    DestroyWindow(byName);
    DestroyWindow(byAtom);
}

TEST(Cursor, OnlyTheArrowLoads)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_TRUE(arrow);
    // Loading the arrow again gives the same handle, so it is shared between callers.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    // A cursor number other than the arrow's gives null, not the arrow as a substitute.
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)), nullptr);
}

}  // namespace
}  // namespace test
