/*
 * Names X errors and judges them from constant tables, and keeps the sequence numbers that one
 * sender has used. Naming and judging share the same lookups: a core request is matched by major
 * opcode alone, an extension's by the major opcode found for this connection plus the minor one.
 * Those functions hold no state and take the connection's extension table with each call.
 * SentRequests is apart from them: numbers go in as requests are sent, are asked about when an
 * error arrives, and drop out once handled.
 */
#include "x11_errors.h"

#include <algorithm>
#include <string_view>

namespace windowing {
namespace {

// A request the driver sends, and whether the program runs on when it fails.
struct CoreRequest {
    std::uint8_t major;
    std::string_view name;
    // Weighed only when the error's code doesn't already mean that the window is gone.
    bool optional;
};
// Searched from front to back, so the order of the rows is free. A request left out still gets a
// text, by its number, but counts as refused, so one the program can do without must have a row
// here.
constexpr std::array coreRequests = {
    CoreRequest{1, "CreateWindow", false},
    CoreRequest{4, "DestroyWindow", false},
    CoreRequest{8, "MapWindow", false},
    CoreRequest{10, "UnmapWindow", false},
    CoreRequest{14, "GetGeometry", true},
    CoreRequest{16, "InternAtom", true},
    CoreRequest{18, "ChangeProperty", true},
    CoreRequest{19, "DeleteProperty", true},
    CoreRequest{20, "GetProperty", true},
    CoreRequest{25, "SendEvent", true},
    CoreRequest{40, "TranslateCoordinates", true},
    CoreRequest{43, "GetInputFocus", true},
    CoreRequest{45, "OpenFont", false},
    CoreRequest{53, "CreatePixmap", false},
    CoreRequest{46, "CloseFont", false},
    CoreRequest{54, "FreePixmap", false},
    CoreRequest{55, "CreateGC", false},
    CoreRequest{60, "FreeGC", false},
    CoreRequest{72, "PutImage", false},
    CoreRequest{78, "CreateColormap", false},
    CoreRequest{79, "FreeColormap", false},
    CoreRequest{89, "StoreColors", false},
    CoreRequest{94, "CreateGlyphCursor", false},
    CoreRequest{98, "QueryExtension", true},
};

// An extension's request, known by its minor opcode.
struct ExtensionRequest {
    // Stands in for the major opcode, which the server hands out at run time and so can't be a
    // constant.
    XExtension extension;
    std::uint16_t minor;
    std::string_view name;
    bool optional;
};
// Minor opcodes repeat between extensions (0 is the version query of several), so a row matches
// only together with its extension's major opcode.
constexpr std::array extensionRequests = {
    ExtensionRequest{XExtension::shm, 0, "ShmQueryVersion", true},
    ExtensionRequest{XExtension::shm, 2, "ShmDetach", false},
    ExtensionRequest{XExtension::shm, 3, "ShmPutImage", false},
    ExtensionRequest{XExtension::shm, 5, "ShmCreatePixmap", false},
    ExtensionRequest{XExtension::shm, 6, "ShmAttachFd", false},
    ExtensionRequest{XExtension::present, 0, "PresentQueryVersion", true},
    ExtensionRequest{XExtension::present, 1, "PresentPixmap", false},
    ExtensionRequest{XExtension::present, 2, "PresentNotifyMSC", false},
    ExtensionRequest{XExtension::present, 3, "PresentSelectInput", false},
    ExtensionRequest{XExtension::xfixes, 0, "XFixesQueryVersion", true},
    ExtensionRequest{XExtension::xfixes, 5, "XFixesCreateRegion", false},
    ExtensionRequest{XExtension::xfixes, 10, "XFixesDestroyRegion", false},
    ExtensionRequest{XExtension::xfixes, 11, "XFixesSetRegion", false},
    // RandR tells the refresh rate and its changes; without them frames follow 60 Hz.
    ExtensionRequest{XExtension::randr, 0, "RRQueryVersion", true},
    ExtensionRequest{XExtension::randr, 4, "RRSelectInput", true},
    ExtensionRequest{XExtension::randr, 20, "RRGetCrtcInfo", true},
    ExtensionRequest{XExtension::randr, 25, "RRGetScreenResourcesCurrent", true},
    ExtensionRequest{XExtension::render, 0, "RenderQueryVersion", true},
    ExtensionRequest{XExtension::render, 1, "RenderQueryPictFormats", true},
    ExtensionRequest{XExtension::render, 4, "RenderCreatePicture", false},
    ExtensionRequest{XExtension::render, 6, "RenderSetPictureClipRectangles", false},
    ExtensionRequest{XExtension::render, 7, "RenderFreePicture", false},
    ExtensionRequest{XExtension::render, 8, "RenderComposite", false},
    ExtensionRequest{XExtension::render, 28, "RenderSetPictureTransform", false},
    ExtensionRequest{XExtension::render, 30, "RenderSetPictureFilter", false},
    // XKB's keymap is read once at connection; what follows only follows its changes.
    ExtensionRequest{XExtension::xkb, 1, "XkbSelectEvents", true},
    ExtensionRequest{XExtension::xkb, 21, "XkbPerClientFlags", true},
};

// X's own errors, from code 1 on.
constexpr std::array<std::string_view, 17> coreErrors = {
    "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",           "BadCursor",
    "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",          "BadColor",
    "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
};
// Codes count from 1 while coreErrors counts from 0: code 3 is coreErrors[2], "BadWindow".
constexpr std::uint8_t badWindow = 3;
constexpr std::uint8_t badDrawable = 9;
// RENDER's BadPicture: the window's picture went with the window (the image's stays ours).
constexpr std::uint8_t badPicture = 1;

// An extension's own error, by its distance from the extension's first error.
struct ExtensionError {
    XExtension extension;
    // Added to the firstError of the connection's table: where RENDER's errors start at 142,
    // offset 1 is code 143, "BadPicture".
    std::uint8_t offset;
    std::string_view name;
};
constexpr std::array extensionErrors = {
    ExtensionError{XExtension::shm, 0, "BadShmSeg"},
    ExtensionError{XExtension::xfixes, 0, "BadRegion"},
    ExtensionError{XExtension::randr, 0, "BadRROutput"},
    ExtensionError{XExtension::randr, 1, "BadRRCrtc"},
    ExtensionError{XExtension::randr, 2, "BadRRMode"},
    ExtensionError{XExtension::render, 0, "BadPictFormat"},
    ExtensionError{XExtension::render, 1, "BadPicture"},
    ExtensionError{XExtension::render, 2, "BadPictOp"},
    ExtensionError{XExtension::xkb, 0, "BadKeyboard"},
};

// The enumerator's value is the index, so `count`, which only sizes the table, must not be passed.
const XExtensionCodes& codesOf(const XExtensionTable& extensions, XExtension extension)
{
    return extensions[static_cast<std::size_t>(extension)];
}

// The error's request in the tables; nullptr for a request not in them.
const CoreRequest* findCore(const XError& error)
{
    const auto found = std::ranges::find(coreRequests, error.major, &CoreRequest::major);
    // The pointer leads into a constant table of static lifetime, so callers may keep it.
    return found == coreRequests.end() ? nullptr : &*found;
}
const ExtensionRequest* findExtension(const XExtensionTable& extensions, const XError& error)
{
    const auto found = std::ranges::find_if(extensionRequests, [&](const ExtensionRequest& r) {
        const std::uint8_t major = codesOf(extensions, r.extension).major;
        // An absent extension has major 0; without the first test, an error whose major and minor
        // are both 0 would match its version query.
        return major != 0 && major == error.major && r.minor == error.minor;
    });
    return found == extensionRequests.end() ? nullptr : &*found;
}

// Tells whether `a` comes before `b`, where sequence numbers wrap around.
bool before(std::uint32_t a, std::uint32_t b)
{
    // The unsigned difference wraps and its sign gives the order: 0xFFFFFFFE against 3 gives -5,
    // so it comes before. This holds while the two lie less than 2^31 apart.
    return static_cast<std::int32_t>(a - b) < 0;
}

}  // namespace

std::string describeXError(const XExtensionTable& extensions, const XError& error)
{
    std::string text;
    // Core opcodes lie below 128 and extensions' from 128 up, so the two lookups can't compete,
    // and an unknown request shows its minor opcode only where that has a meaning.
    if (const CoreRequest* core = findCore(error))
        text = core->name;
    else if (const ExtensionRequest* extension = findExtension(extensions, error))
        text = extension->name;
    else if (error.major < 128)
        text = "request " + std::to_string(error.major);
    else
        text = "request " + std::to_string(error.major) + "." + std::to_string(error.minor);
    text += ": ";
    if (error.code >= 1 && error.code <= coreErrors.size())
        return text + std::string(coreErrors[error.code - 1]);
    for (const ExtensionError& own : extensionErrors) {
        const XExtensionCodes& codes = codesOf(extensions, own.extension);
        // The sum is made in int, so it can't wrap at 255. The test of major keeps code 0 from
        // being named as the first error of an absent extension.
        if (codes.major != 0 && error.code == codes.firstError + own.offset)
            return text + std::string(own.name);
    }
    return text + "error " + std::to_string(error.code);
}

XErrorMeaning meaningOf(const XExtensionTable& extensions, const XError& error)
{
    const XExtensionCodes& render = codesOf(extensions, XExtension::render);
    // Comes before the tables, so even an optional GetProperty that fails with BadWindow means the
    // window is gone. Without the test of render.major, a server lacking RENDER would have
    // BadRequest, code 1, taken for BadPicture.
    if (error.code == badWindow || error.code == badDrawable ||
        (render.major != 0 && error.code == render.firstError + badPicture))
        return XErrorMeaning::windowGone;
    const CoreRequest* core = findCore(error);
    const ExtensionRequest* extension = core ? nullptr : findExtension(extensions, error);
    const bool optional = (core && core->optional) || (extension && extension->optional);
    return optional ? XErrorMeaning::optional : XErrorMeaning::refused;
}

void SentRequests::sent(std::uint32_t sequence)
{
    // Numbers must arrive in sending order: 5, 6, 7, 10 become the runs 5-7 and 10-10. The
    // addition wraps from 0xFFFFFFFF to 0, so a run may cross the wrap.
    if (!runs_.empty() && runs_.back().last + 1 == sequence)
        runs_.back().last = sequence;
    else
        runs_.push_back({sequence, sequence});
}

bool SentRequests::owns(std::uint32_t sequence) const
{
    // Both ends of a run belong to it, and comparing through before() keeps a run that crosses the
    // wrap whole.
    return std::ranges::any_of(runs_, [&](const Run& run) {
        return !before(sequence, run.first) && !before(run.last, sequence);
    });
}

void SentRequests::handledBefore(std::uint32_t sequence)
{
    // A run goes only when its last number has been passed: at 7, the run 2-5 is dropped while 5-9
    // stays as it is.
    std::erase_if(runs_, [&](const Run& run) { return before(run.last, sequence); });
}

}  // namespace windowing
