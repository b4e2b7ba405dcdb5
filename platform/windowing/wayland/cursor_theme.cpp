#include "cursor_theme.h"

#include "mapped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace windowing {
namespace {

// The cursor size where XCURSOR_SIZE gives none, as the themes' common default.
constexpr int defaultCursorSize = 24;
// How deep inherited themes are followed; themes inheriting in a loop are caught before that.
constexpr int deepestInheritance = 16;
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

// Whether a theme's or cursor's name is one file name: no folder of another theme is reached.
bool isFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos;
}

// Calls `use` with the bytes of a file, mapped only while it runs, so that only the pages it reads
// are paged in (and no stream library is); with none where the file is empty, not a regular file
// or cannot be mapped. False where the file cannot be opened.
template <class Use>
bool withFile(const std::string& path, Use&& use)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status {};
    const bool regular = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    const MappedFile mapped(file, regular ? static_cast<std::size_t>(status.st_size) : 0);
    close(file);
    use(mapped.bytes());
    return true;
}

// The image of the wanted size in a cursor file; nullopt where there is no such file, and also,
// said on stderr, where the file does not read as a cursor.
std::optional<CursorImage> readCursorFile(const std::string& path, int size)
{
    std::optional<CursorImage> image;
    const bool exists = withFile(
        path, [&](std::span<const std::uint8_t> bytes) { image = parseXcursor(bytes, size); });
    if (exists && !image)
        std::fprintf(stderr, "%s: the cursor file %s cannot be read; another is looked for\n",
                     program_invocation_short_name, path.c_str());
    return image;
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
        withFile(folder + '/' + theme + "/index.theme", [&](std::span<const std::uint8_t> bytes) {
            themes = parseInherits({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        });
        if (!themes.empty())
            break;
    }
    return inherits_[theme] = std::move(themes);
}

}  // namespace windowing
