// Chooses the window system once, when the program first connects, and hands every call of the
// window layer to that driver. Also what every driver shares at its edges: the quit request of a
// signal, and the one line and exit status that end the process when the window system fails.
// The layer's process-wide state is the two objects below; besides them it keeps only the
// CONEVIEW_SCALE setting, read once, and the flag that says its problem once (display_scale.cpp).
#include <window_system.h>

#include "driver.h"

#include <diagnostics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windowing {

using present::PresentMode;

namespace {

using Connect = std::unique_ptr<Driver> (*)(Unavailable& failure);

struct DriverChoice {
    std::string_view name;  // as the settings spell it
    Connect connect;
};

// The window systems in the order they are tried when no setting names one. On a Wayland session
// X11 is Xwayland, whose clock need not follow the compositor's, so a frame sent through it may
// never be shown; as a Wayland client the viewer is paced by the compositor itself. SDL 3, GTK 4
// and Qt 6 choose the same way. The headless driver is only ever named.
constexpr std::array<DriverChoice, 3> drivers = {{
    {"wayland", connectWayland},
    {"x11", connectX11},
    {"headless", connectHeadless},
}};

struct Connection {
    bool tried = false;
    std::unique_ptr<Driver> driver;
    // Why there is no driver. Optional, as clang (14, over GCC 12's library) cannot
    // constant-initialise an empty std::string, but can an empty optional.
    std::optional<std::string> failure;
};

// The process's one connection. It is constant-initialised, so it is destroyed after every state
// made on first use, which may still close windows through it at exit (user32's).
constinit Connection connection;

// Static because the signal handler sets it: a lock-free atomic is all a handler may touch.
std::atomic<bool> quitRequested{false};

void onQuitSignal(int)
{
    quitRequested = true;
}

// Turns SIGINT, SIGTERM and SIGHUP (the terminal that started the viewer has closed) into a
// request to quit that the event drain reports, so that quitting takes the same path as the close
// button. Without SA_RESTART, a wait for the display returns.
void watchQuitSignals()
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Reads an environment variable; an empty value counts as unset.
std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Compares ASCII names regardless of case.
bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Connects to the named window system, or says which names there are.
std::unique_ptr<Driver> connectNamed(std::string_view name, std::string& failure)
{
    const auto known = std::ranges::find_if(
        drivers, [name](const DriverChoice& choice) { return sameName(choice.name, name); });
    if (known == drivers.end()) {
        // Said once, as the reason the window cannot be made.
        failure = "CONEVIEW_WINDOW_SYSTEM names \"" + diagnostics::echo(name) +
                  "\", which is not a window system this program knows (wayland, x11, headless)";
        return nullptr;
    }
    Unavailable unavailable;
    std::unique_ptr<Driver> connected = known->connect(unavailable);
    failure = std::move(unavailable.why);
    return connected;
}

// Connects to the first window system that answers; where none does, the failure says why each
// was not had. One that is there but fails is said when another is taken instead.
std::unique_ptr<Driver> connectFirst(std::string& failure)
{
    failure = "no display is available";
    const char* separator = " (";
    std::vector<std::string> faults;
    for (const DriverChoice& choice : drivers) {
        if (choice.name == "headless")
            continue;
        Unavailable why;
        if (std::unique_ptr<Driver> driver = choice.connect(why)) {
            for (const std::string& fault : faults)
                diagnostics::say({fault, "; ", choice.name, " is used instead"});
            return driver;
        }
        if (why.faulty)
            faults.push_back(why.why);
        failure += separator + std::string(choice.name) + ": " + why.why;
        separator = "; ";
    }
    failure += ")";
    return nullptr;
}

}  // namespace

bool connect()
{
    Connection& c = connection;
    if (c.tried)
        return c.driver != nullptr;
    c.tried = true;
    // CONEVIEW_WINDOW_SYSTEM names one; without it the first that answers is taken.
    const std::string_view name = environment("CONEVIEW_WINDOW_SYSTEM");
    std::string& failure = c.failure.emplace();
    c.driver = name.empty() ? connectFirst(failure) : connectNamed(name, failure);
    if (c.driver)
        watchQuitSignals();
    return c.driver != nullptr;
}

void disconnect()
{
    connection.tried = true;
    if (connection.driver)
        connection.failure = "the connection to the window system is closed";
    connection.driver.reset();
}

Driver& driver()
{
    return *connection.driver;
}

WindowId createWindow(const WindowRequest& request)
{
    return connect() ? driver().createWindow(request) : 0;
}

void destroyWindow(WindowId window)
{
    if (connection.driver)
        driver().destroyWindow(window);
}

void setWindowState(WindowId window, WindowState state)
{
    if (connection.driver)
        driver().setWindowState(window, state);
}

void takeEvents(const std::function<void(const WindowEvent&)>& handle)
{
    if (!connection.driver)
        return;
    driver().takeEvents(handle);
    if (quitRequested.exchange(false))
        handle({.kind = WindowEvent::Kind::quitRequested});
}

void showMessageBox(std::string_view caption, std::string_view text, bool error, WindowId owner)
{
    const Connection& c = connection;
    if (c.tried && !c.driver) {
        diagnostics::writeLine(caption,
                               {text, " [", c.failure.value_or(""), "]"});  // why no box can show
        return;
    }
    diagnostics::writeLine(caption, {text});
    if (c.driver && driver().showsWindows())
        driver().showMessageBox(caption, text, error, owner);
}

present::OwnedBackend makePresentBackend(WindowId window, PresentMode mode)
{
    return present::own(connection.driver ? driver().makePresentBackend(window, mode) : nullptr);
}

bool quitPending()
{
    return quitRequested;
}

void leaveForLostDisplay(std::string_view what)
{
    diagnostics::leave({"the connection to ", what, " was lost"});
}

void leaveForUnshowableWindow(std::string_view why)
{
    present::leaveForUnshowableWindow(connection.driver ? driver().name() : "no window system",
                                      why);
}

}  // namespace windowing
