// The cursor theme's files, found as libXcursor and libwayland-cursor find them, but only for the
// cursors asked for: a cursor is the file <folder>/<theme>/cursors/<name> in the first folder of
// the search path that has one, else the same in the themes that the theme's index.theme inherits,
// in their order, each with its own inherited themes. The theme is XCURSOR_THEME's (else
// "default"), the size XCURSOR_SIZE's (else 24), the search path XCURSOR_PATH's, else
// libwayland-cursor's default. No animation, no scaled outputs, no cursors of the X core font.
#pragma once

#include "xcursor_file.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windowing {

struct CursorSearch {
    std::vector<std::string> folders;  // in order, "~" made the home folder
    std::string theme;
    int size = 0;
};

// The search path for a value of XCURSOR_PATH, XDG_DATA_HOME and HOME (each null where unset):
// XCURSOR_PATH's folders, else libwayland-cursor's: XDG_DATA_HOME's icons (where absolute, else
// ~/.local/share/icons), ~/.icons, /usr/share/icons, /usr/share/pixmaps, ~/.cursors and
// /usr/share/cursors/xorg-x11. A folder under "~" is left out where HOME is unset.
std::vector<std::string> cursorSearchPath(const char* cursorPath, const char* dataHome,
                                          const char* home);

// The theme, size and search path the environment gives.
CursorSearch cursorSearchFromEnvironment();

// The themes an index.theme's first Inherits line names, separated by commas, semicolons or
// white space.
std::vector<std::string> parseInherits(std::string_view indexTheme);

class CursorTheme {
public:
    explicit CursorTheme(CursorSearch search) : search_(std::move(search)) {}

    // The named cursor's image, from the first file of that name (in the order above) that reads;
    // nullopt where none does. A file that exists but does not read is said on stderr.
    std::optional<CursorImage> load(std::string_view name);
    int size() const { return search_.size; }

private:
    // The cursor from `theme` or the themes it inherits, none of those in `searched` again.
    std::optional<CursorImage> loadFrom(const std::string& theme, std::string_view name,
                                        std::vector<std::string>& searched, int depth);
    // The themes `theme` inherits, read once from the first of its index.theme files that names
    // another theme.
    const std::vector<std::string>& inherits(const std::string& theme);

    CursorSearch search_;
    std::map<std::string, std::vector<std::string>, std::less<>> inherits_;
};

}  // namespace windowing
