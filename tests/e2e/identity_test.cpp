// The viewer's windows carry the desktop entry's name, coneview, as their Wayland app id and X11
// WM_CLASS whatever the binary is called: a copy under another name is run on nested weston and
// on a private X desktop.
#include "viewer_launch.h"
#include "wayland_session.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

// A copy of the viewer under another name in a folder of its own, removed when this goes.
class RenamedViewer {
public:
    RenamedViewer()
    {
        std::string path = (fs::temp_directory_path() / "coneview-identity-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for the copy");
        folder_ = path;
        fs::copy_file(CONEVIEW_BINARY, binary());
    }
    ~RenamedViewer()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    RenamedViewer(const RenamedViewer&) = delete;
    RenamedViewer& operator=(const RenamedViewer&) = delete;

    std::string binary() const { return (folder_ / "another-viewer").string(); }

private:
    fs::path folder_;
};

TEST(WaylandAndX11Identity, TheWaylandAppIdIsTheDesktopEntrysName)
{
    const RenamedViewer copy;
    const e2e::Compositor compositor;
    const e2e::ErrorOutput trace;  // the client's protocol trace
    e2e::WaylandViewer viewer(compositor, copy.binary(),
                              {"WAYLAND_DEBUG=1", "ASAN_OPTIONS=detect_leaks=0"},
                              {{trace.fd(), 2}});
    const std::string text = trace.text();
    EXPECT_NE(text.find(".set_app_id(\"coneview\")"), std::string::npos);
    EXPECT_EQ(text.find(".set_app_id(\"another-viewer\")"), std::string::npos);
}

TEST(WaylandAndX11Identity, TheX11WmClassIsTheDesktopEntrysName)
{
    const RenamedViewer copy;
    const e2e::Desktop desktop;
    e2e::Viewer viewer(desktop, copy.binary());
    std::ostringstream id;
    id << "0x" << std::hex << viewer.window();
    const e2e::ErrorOutput output;
    e2e::ChildProcess xprop({"xprop", "-id", id.str(), "WM_CLASS"},
                            e2e::environmentWith({"DISPLAY=" + desktop.displayName()}),
                            {{output.fd(), 1}});
    ASSERT_EQ(xprop.waitForExit(std::chrono::seconds(5)), 0);
    EXPECT_EQ(output.text(), "WM_CLASS(STRING) = \"coneview\", \"coneview\"\n");
}

}  // namespace
