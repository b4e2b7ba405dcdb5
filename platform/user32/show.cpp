// Stands in for ShowWindow: shows, hides, minimises, maximises and restores the window system's
// window and sends WM_SHOWWINDOW and WM_SIZE when what the window shows changes. No activation,
// z-order or WM_WINDOWPOS* messages.
#include "window.h"

#include <array>
#include <optional>

namespace user32 {
namespace {

// What a ShowWindow command asks for: visibility and a size kind (none keeps the current one).
struct ShowCommand {
    int command;
    bool visible;
    std::optional<WPARAM> kind;
};

constexpr std::array<ShowCommand, 8> showCommands = {{
    {SW_HIDE, false, std::nullopt},
    {SW_SHOWNORMAL, true, SIZE_RESTORED},
    {SW_SHOWMINIMIZED, true, SIZE_MINIMIZED},
    {SW_SHOWMAXIMIZED, true, SIZE_MAXIMIZED},
    {SW_SHOW, true, std::nullopt},
    {SW_MINIMIZE, true, SIZE_MINIMIZED},
    {SW_RESTORE, true, SIZE_RESTORED},
    {SW_SHOWDEFAULT, true, SIZE_RESTORED},
}};

// Looks a ShowWindow command up; nullptr for commands the layer does not know.
const ShowCommand* findCommand(int command)
{
    for (const ShowCommand& entry : showCommands)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

// The window-system state a window shows in.
windowing::WindowState systemState(bool visible, WPARAM kind)
{
    if (!visible)
        return windowing::WindowState::hidden;
    if (kind == SIZE_MINIMIZED)
        return windowing::WindowState::minimised;
    return kind == SIZE_MAXIMIZED ? windowing::WindowState::maximised
                                  : windowing::WindowState::normal;
}

}  // namespace
}  // namespace user32

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    using namespace user32;
    Window* window = findWindow(hWnd);
    const ShowCommand* command = findCommand(nCmdShow);
    if (!window || !command)
        return FALSE;
    const bool wasVisible = window->visible;
    SizeState next = window->size;
    next.kind = command->kind.value_or(next.kind);
    windowing::setWindowState(window->system.id(), systemState(command->visible, next.kind));
    window->visible = command->visible;
    const bool resized = updateSize(*window, next);
    // The procedure may destroy the window; only the handle is used from here on.
    if (wasVisible != command->visible)
        SendMessageW(hWnd, WM_SHOWWINDOW, command->visible, 0);
    if (command->visible && (resized || !wasVisible))
        SendMessageW(hWnd, WM_SIZE, next.kind, next.lParam());
    return wasVisible ? TRUE : FALSE;
}
