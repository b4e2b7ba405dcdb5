// A window whose procedure records what it receives and, like the viewer, asks to quit when it is
// destroyed; plus ways to play the user and the window system by injecting the headless window
// system's events.
#pragma once

#include <windows.h>

#include <window_system.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace test {

// One message as a window procedure received it.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

    bool operator==(const Received&) const = default;
};

void PrintTo(const Received& received, std::ostream* out);

// Injects what the window system reports when the user or the window manager acts on a window.
void inject(HWND hwnd, windowing::WindowEvent event);

// A key as the window system reports it, by its xkb keysym: pressed unless told otherwise.
struct Key {
    std::uint32_t keysym;
    bool pressed = true;
    bool repeated = false;
    bool alt = false;
    bool shift = false;
};
void injectKey(HWND hwnd, const Key& key);

class WindowTest : public testing::Test {
protected:
    static constexpr LPCWSTR className = L"Coneview Test Window";
    static constexpr LPCWSTR title = L"Our Direct3D Program";

    void SetUp() override;
    void TearDown() override;

    // Creates an 800x600 overlapped window at (0,0), as the viewer does.
    HWND createWindow();

    // Makes the procedure answer `message` with `result` instead of passing it on.
    static void answer(UINT message, LRESULT result);

    // Returns what the procedures received since the last call, and forgets it.
    static std::vector<Received> takeReceived();

    // Takes every posted message off the queue without dispatching it.
    static std::vector<MSG> takePosted();

    // Takes, translates and dispatches messages until WM_QUIT; returns the exit code.
    static WPARAM runUntilQuit();

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    static inline std::vector<Received> received_;
    static inline std::optional<std::pair<UINT, LRESULT>> answer_;
    std::vector<HWND> created_;
};

}  // namespace test
