#include "cursor_theme.h"

#include "mapped_file.h"

#include <diagnostics.h>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace windowing {
namespace {

// The cursor size where XCURSOR_SIZE gives none, as the themes' common default.
constexpr int defaultCursorSize = 24;
// How deep inherited themes are followed; themes inheriting in a loop are caught before that.
constexpr int deepestInheritance = 16;
// The longest name of a theme or cursor: the system's longest file name.
constexpr std::size_t longestName = 255;
// The longest cursor file read: far above any theme's (a few MiB at most, with every size and
// frame), and only the pages of the image chosen are paged in.
constexpr std::size_t largestCursorFile = std::size_t{64} << 20;
// How much of an index.theme is read: the largest that icon themes ship are some tens of KiB.
constexpr std::size_t largestIndexRead = std::size_t{256} << 10;
// How many of the themes an index.theme inherits are kept: themes name one to three.
constexpr std::size_t mostInherited = 32;
// libwayland-cursor's folders after the data home's icons.
constexpr std::string_view defaultFolders =
    "~/.icons:/usr/share/icons:/usr/share/pixmaps:~/.cursors:/usr/share/cursors/xorg-x11";

// Splits a colon-separated path, "~" at a folder's start standing for `home`; empty folders, and
// those under "~" where there is no home, are left out.
void appendFolders(std::string_view path, const char* home, std::vector<std::string>& folders)
{
    while (!path.empty()) {
        const std::size_t colon = std::min(path.find(':'), path.size());
        const std::string_view folder = path.substr(0, colon);
        path.remove_prefix(std::min(colon + 1, path.size()));
        if (folder.empty())
            continue;
        if (folder.front() != '~')
            folders.emplace_back(folder);
        else if (home)
            folders.push_back(home + std::string(folder.substr(1)));
    }
}

// Whether a theme's or cursor's name is one file name: no folder of another theme is reached, and
// no byte of it is cut off where the system reads the path (a NUL) or lost in a line (a control).
bool isFileName(std::string_view name)
{
    return !name.empty() && name.size() <= longestName && name != "." && name != ".." &&
           std::ranges::none_of(name, [](char c) {
               return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
}

// Says on stderr why a file of the theme was not read whole, and what comes instead.
void sayUnread(const char* what, const std::string& path, UserFileState state, std::size_t largest,
               const char* instead)
{
    diagnostics::say({"the ", what, " ", diagnostics::echo(path), " ", whyUnread(state, largest),
                      "; ", instead});
}

// The image of the wanted size in a cursor file; nullopt where there is no such file, and also,
// said on stderr, where the file is not a regular one of a cursor's size or does not read as a
// cursor.
std::optional<CursorImage> readCursorFile(const std::string& path, int size)
{
    constexpr const char* instead = "another is looked for";
    const UserFile file = mapUserFile(path, largestCursorFile);
    if (file.state == UserFileState::missing)
        return std::nullopt;
    if (file.state != UserFileState::read) {
        sayUnread("cursor file", path, file.state, largestCursorFile, instead);
        return std::nullopt;
    }
    std::optional<CursorImage> image = parseXcursor(file.mapped.bytes(), size);
    if (!image)
        diagnostics::say(
            {"the cursor file ", diagnostics::echo(path), " cannot be read; ", instead});
    return image;
}

// The themes an index.theme inherits, the first few whose names are file names; none where there
// is no such file or it is not a regular one (said on stderr). Only its start is read: the Inherits
// line is in its first group.
std::vector<std::string> readIndex(const std::string& path)
{
    const UserFile file = mapUserFile(path, largestIndexRead);
    if (file.state == UserFileState::notRegular || file.state == UserFileState::tooLarge)
        sayUnread("theme index", path, file.state, largestIndexRead,
                  file.state == UserFileState::tooLarge ? "only its start is read"
                                                        : "its theme inherits none");
    const std::span<const std::uint8_t> bytes = file.mapped.bytes();
    std::vector<std::string> themes =
        parseInherits({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    std::erase_if(themes, [](const std::string& theme) { return !isFileName(theme); });
    themes.resize(std::min(themes.size(), mostInherited));
    return themes;
}

}  // namespace

std::vector<std::string> cursorSearchPath(const char* cursorPath, const char* dataHome,
                                          const char* home)
{
    std::vector<std::string> folders;
    if (cursorPath) {
        appendFolders(cursorPath, home, folders);
        return folders;
    }
    if (dataHome && dataHome[0] == '/')
        folders.push_back(std::string(dataHome) + "/icons");
    else
        appendFolders("~/.local/share/icons", home, folders);
    appendFolders(defaultFolders, home, folders);
    return folders;
}

CursorSearch cursorSearchFromEnvironment()
{
    const char* theme = std::getenv("XCURSOR_THEME");
    const char* size = std::getenv("XCURSOR_SIZE");
    const int parsedSize = size ? std::atoi(size) : 0;
    return {.folders = cursorSearchPath(std::getenv("XCURSOR_PATH"), std::getenv("XDG_DATA_HOME"),
                                        std::getenv("HOME")),
            .theme = theme && *theme ? theme : "default",
            .size = parsedSize > 0 ? parsedSize : defaultCursorSize};
}

std::vector<std::string> parseInherits(std::string_view text)
{
    constexpr std::string_view key = "Inherits";
    constexpr std::string_view separators = ",; \t\r";
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (!line.starts_with('='))
            continue;
        std::vector<std::string> themes;
        for (line.remove_prefix(1); !line.empty();) {
            line.remove_prefix(std::min(line.find_first_not_of(separators), line.size()));
            const std::size_t length = std::min(line.find_first_of(separators), line.size());
            if (length > 0)
                themes.emplace_back(line.substr(0, length));
            line.remove_prefix(length);
        }
        return themes;
    }
    return {};
}

std::optional<CursorImage> CursorTheme::load(std::string_view name)
{
    if (!isFileName(name))
        return std::nullopt;
    std::vector<std::string> searched;
    return loadFrom(search_.theme, name, searched, 0);
}

std::optional<CursorImage> CursorTheme::loadFrom(const std::string& theme, std::string_view name,
                                                 std::vector<std::string>& searched, int depth)
{
    if (depth > deepestInheritance || !isFileName(theme) ||
        std::ranges::find(searched, theme) != searched.end())
        return std::nullopt;
    searched.push_back(theme);
    for (const std::string& folder : search_.folders) {
        std::string path = folder + '/' + theme + "/cursors/";
        path += name;
        if (std::optional<CursorImage> image = readCursorFile(path, search_.size))
            return image;
    }
    for (const std::string& parent : inherits(theme))
        if (std::optional<CursorImage> image = loadFrom(parent, name, searched, depth + 1))
            return image;
    return std::nullopt;
}

const std::vector<std::string>& CursorTheme::inherits(const std::string& theme)
{
    if (const auto known = inherits_.find(theme); known != inherits_.end())
        return known->second;
    std::vector<std::string> themes;
    for (const std::string& folder : search_.folders) {
        themes = readIndex(folder + '/' + theme + "/index.theme");
        // A home's `default` that inherits `default` (what theme tools write) says nothing: the
        // next folder's index of the same theme is read, as the system's names the real theme.
        std::erase(themes, theme);
        if (!themes.empty())
            break;
    }
    return inherits_[theme] = std::move(themes);
}

}  // namespace windowing
