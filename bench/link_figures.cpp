// Figures of the real viewer whose display is across a slow link (bench/link.h), in this process:
// on X11, the viewer connects over TCP to the link, which joins it to a private Xvfb with openbox,
// one without MIT-SHM (so that frames go as PutImage) or one with it (as `ssh -X` gives); on
// Wayland, it runs under `waypipe server`, whose connection crosses the link to `waypipe client`
// beside weston nested in Xvfb. What the display shows is watched on the display's side, as a
// person there sees it (bench/screen_probe.h). Per link it prints the frames shown per second and
// the bytes that crossed towards the display per frame, in flat and in Gouraud shading; key to
// screen p50 and p95 soon after the start and again later (5 s and 60 s; 5 s and 20 s in the short
// mode); and the time SIGTERM takes to end the viewer, with its exit code. The stalled link only
// times SIGTERM: the link stops passing anything once the viewer is running.
// Run it in a network namespace of its own (bench/link_figures.sh does): the link listens on
// 127.0.0.1 only. A benchmark: nothing here passes or fails on time.
// waypipe-zstd runs both ends of waypipe with `--compress=zstd`, as a user on a slow link would.
// Usage: link_figures <viewer binary> <x11|x11-shm|waypipe|waypipe-zstd> [long|short]
// [link name...]; the links named ("20M 40ms", "stalled") are measured alone.
#include "figures.h"
#include "frame_log.h"
#include "link.h"
#include "screen_probe.h"
#include "viewer_launch.h"
#include "wayland_session.h"
#include "x11_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds trialTimeout = 30s;  // a key may wait behind seconds of queued frames
constexpr milliseconds span = 3s;           // over which frames and bytes are counted
constexpr milliseconds endTimeout = 15s;    // for SIGTERM, before the viewer is killed
constexpr const char* westonOutputTitle = "Weston Compositor - screen0";

struct LinkCase {
    const char* name;
    bench::LinkShape shape;
    bool stalls = false;
};

constexpr std::array<LinkCase, 5> links = {{
    {"tcp", {0, 0ms}},
    {"100M 10ms", {100, 10ms}},
    {"20M 40ms", {20, 40ms}},
    {"5M 40ms", {5, 40ms}},
    {"stalled", {5, 40ms}, true},
}};
// For waypipe also the links whose frame rates once disagreed: 100 Mbit/s showed fewer frames than
// 20 Mbit/s at 10 ms.
constexpr std::array<LinkCase, 2> waypipeLinks = {{
    {"20M 10ms", {20, 10ms}},
    {"100M 0ms", {100, 0ms}},
}};

struct Timing {
    milliseconds early = 5s;  // after the start, when the first trials begin
    milliseconds late = 60s;  // when the second begin
    int trials = 20;
    milliseconds budget = 15s;  // for each round of trials
};

// A folder of this run's own, removed when it goes.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "coneview-link-XXXXXX");
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = name;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The viewer with its display across the link; members go in the reverse order.
struct Remote {
    TemporaryFolder folder;
    e2e::FrameLog frameLog;
    e2e::ErrorOutput errors;
    std::unique_ptr<e2e::Desktop> desktop;
    std::unique_ptr<e2e::Compositor> compositor;
    std::unique_ptr<bench::Link> link;
    std::unique_ptr<e2e::ChildProcess> waypipeClient;
    std::unique_ptr<e2e::ChildProcess> process;  // the viewer, or the waypipe server that runs it
    pid_t viewer = -1;
    std::unique_ptr<bench::Connection> connection;  // to the display's X server
    std::unique_ptr<bench::Probe> probe;
    std::int64_t started = 0;  // when the window showed the cone
};

// The first child of a process, once it has one.
pid_t childOf(pid_t parent)
{
    pid_t child = -1;
    e2e::waitUntil(
        [&] {
            std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                                   std::to_string(parent) + "/children");
            return static_cast<bool>(children >> child);
        },
        10s);
    return child;
}

// Whether the process has ended (it is gone, or a zombie its parent has not reaped yet).
bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

void startOnX11(Remote& remote, const std::string& binary, bool sharedMemory,
                const bench::LinkShape& shape)
{
    e2e::ScreenSetup setup;
    if (!sharedMemory)
        setup.arguments = {"-extension", "MIT-SHM"};
    remote.desktop = std::make_unique<e2e::Desktop>(setup);
    const std::string number = remote.desktop->displayName().substr(1);
    const int remoteNumber = std::stoi(number) + 100;  // a display number only the link serves
    // The server's abstract socket, which is this network namespace's own: X servers in other
    // namespaces may have the same display number, and the socket file of the last one started.
    remote.link =
        std::make_unique<bench::Link>(bench::ListenAt{.port = 6000 + remoteNumber, .path = ""},
                                      "@/tmp/.X11-unix/X" + number, shape);
    const e2e::Desktop& desktop = *remote.desktop;
    e2e::WindowId window = 0;
    remote.process = e2e::launchViewer(
        binary,
        e2e::environmentWith({"DISPLAY=127.0.0.1:" + std::to_string(remoteNumber),
                              "CONEVIEW_WINDOW_SYSTEM=x11", remote.frameLog.option()},
                             {"WAYLAND_DISPLAY"}),
        {{remote.errors.fd(), 2}}, [&](std::string& seen) {
            const std::optional<e2e::WindowId> found = desktop.findWindow(e2e::Viewer::title);
            const std::optional<e2e::Image> image = found ? desktop.capture(*found) : std::nullopt;
            window = found.value_or(0);
            seen = found ? "a window with nothing lit" : "no window";
            return image && e2e::countColours(*image).lit() > 0;
        });
    remote.viewer = remote.process->pid();
    desktop.activate(window);
    remote.connection = std::make_unique<bench::Connection>(desktop.displayName());
    const e2e::Rect client = desktop.clientRect(window);
    remote.probe =
        std::make_unique<bench::Probe>(remote.connection->get(), window,
                                       e2e::Rect{0, 0, client.width, client.height}, trialTimeout);
}

// Runs the viewer under waypipe; `compression` is waypipe's option for it ("zstd"), or empty for
// waypipe's own choice.
void startOnWaypipe(Remote& remote, const std::string& binary, const bench::LinkShape& shape,
                    const std::string& compression)
{
    const auto waypipe = [&](const std::string& socket, std::vector<std::string> rest) {
        std::vector<std::string> command{"waypipe", "--socket", socket};
        if (!compression.empty())
            command.push_back("--compress=" + compression);
        command.insert(command.end(), rest.begin(), rest.end());
        return command;
    };
    remote.compositor = std::make_unique<e2e::Compositor>();
    const e2e::Compositor& compositor = *remote.compositor;
    const std::string displaySide = remote.folder.path() / "display.sock";
    const std::string programSide = remote.folder.path() / "program.sock";
    const e2e::FileDescriptor quiet = e2e::openNullDevice();
    remote.waypipeClient = std::make_unique<e2e::ChildProcess>(
        waypipe(displaySide, {"client"}),
        e2e::environmentWith(compositor.clientEnvironment(), {"DISPLAY"}),
        std::vector<std::pair<int, int>>{{quiet.get(), 1}, {quiet.get(), 2}});
    if (!e2e::waitUntil([&] { return std::filesystem::exists(displaySide); }, 10s))
        throw std::runtime_error("waypipe client made no socket");
    remote.link = std::make_unique<bench::Link>(bench::ListenAt{.port = 0, .path = programSide},
                                                displaySide, shape);
    remote.process = std::make_unique<e2e::ChildProcess>(
        waypipe(programSide, {"server", "--", binary}),
        e2e::environmentWith({"XDG_RUNTIME_DIR=" + remote.folder.path().string(),
                              "CONEVIEW_WINDOW_SYSTEM=wayland", remote.frameLog.option()},
                             {"DISPLAY", "WAYLAND_DISPLAY"}),
        std::vector<std::pair<int, int>>{{remote.errors.fd(), 2}});
    remote.viewer = childOf(remote.process->pid());
    // Where the window's inside is once it shows the cone and stays put: weston may place and
    // size the window anew after its first frames.
    std::optional<e2e::Rect> inside;
    std::optional<e2e::Rect> before;
    const bool shown = e2e::waitUntil(
        [&] {
            before = std::exchange(inside, std::nullopt);
            const e2e::Image screen = compositor.screen();
            inside = e2e::findInside(screen);
            const bool lit = inside && e2e::countColours(e2e::crop(screen, inside->x, inside->y,
                                                                   inside->width, inside->height))
                                               .lit() > 0;
            if (!lit)
                inside.reset();
            std::this_thread::sleep_for(300ms);
            return inside && inside == before;
        },
        20s);
    const std::optional<e2e::WindowId> output = compositor.xServer().findWindow(westonOutputTitle);
    if (!shown || !output || remote.viewer < 0)
        throw std::runtime_error("weston does not show the viewer's window through waypipe");
    remote.connection = std::make_unique<bench::Connection>(compositor.xServer().displayName());
    remote.probe =
        std::make_unique<bench::Probe>(remote.connection->get(), *output, *inside, trialTimeout);
}

// Frames shown per second and bytes towards the display per frame, over `span` from now.
std::pair<double, double> countFrames(Remote& remote)
{
    const std::int64_t from = e2e::monotonicNs();
    const std::uint64_t bytesBefore = remote.link->bytesTowardsTarget();
    std::this_thread::sleep_for(span);
    const std::int64_t to = e2e::monotonicNs();
    const std::uint64_t bytes = remote.link->bytesTowardsTarget() - bytesBefore;
    const auto frames =
        static_cast<double>(e2e::framesBetween(remote.frameLog.read(), from, to).size());
    const double seconds = static_cast<double>(to - from) / 1e9;
    return {frames / seconds, frames > 0 ? static_cast<double>(bytes) / frames : 0};
}

void printTrials(const std::string& mode, const char* when, const bench::Trials& trials)
{
    const std::string prefix = std::string("key to screen ") + when;
    if (!trials.latencies.empty()) {
        bench::print(mode.c_str(), (prefix + " p50 (ms)").c_str(),
                     bench::percentile(trials.latencies, 50));
        bench::print(mode.c_str(), (prefix + " p95 (ms)").c_str(),
                     bench::percentile(trials.latencies, 95));
    }
    bench::print(mode.c_str(), (prefix + " trials").c_str(),
                 static_cast<double>(trials.latencies.size()));
    if (trials.timedOut > 0)
        bench::print(mode.c_str(), (prefix + " timed out").c_str(), trials.timedOut);
}

// Sends SIGTERM to the viewer and prints how long it took to end, and its exit code where this
// process can see it (the waypipe server's otherwise).
void timeTheEnd(const std::string& mode, Remote& remote)
{
    const std::int64_t sent = e2e::monotonicNs();
    kill(remote.viewer, SIGTERM);
    const bool ended = e2e::waitUntil([&] { return hasEnded(remote.viewer); }, endTimeout);
    const double ms = static_cast<double>(e2e::monotonicNs() - sent) / 1e6;
    if (!ended) {
        kill(remote.viewer, SIGKILL);
        bench::print(mode.c_str(), "SIGTERM: not ended after (ms)", ms);
    } else {
        bench::print(mode.c_str(), "SIGTERM to its end (ms)", ms);
    }
    remote.link->stall(false);  // so that the waypipe server hears of the end
    if (const std::optional<int> code = remote.process->waitForExit(endTimeout))
        bench::print(mode.c_str(), "exit code", *code);
}

// Whether a line on stderr is waypipe's own: "S1234: ..." from its server, "C1234: ..." from its
// client, with the process's id.
bool fromWaypipe(const std::string& line)
{
    const std::size_t colon = line.find(':');
    return colon > 1 && colon != std::string::npos && (line[0] == 'S' || line[0] == 'C') &&
           std::all_of(line.begin() + 1, line.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Prints what the viewer said on stderr, waypipe's lines left out: how many lines, and the first.
void printErrors(const std::string& mode, const Remote& remote)
{
    std::istringstream text(remote.errors.text());
    std::string first;
    long lines = 0;
    for (std::string line; std::getline(text, line);) {
        if (fromWaypipe(line))
            continue;
        if (lines++ == 0)
            first = line;
    }
    bench::print(mode.c_str(), "stderr lines", static_cast<double>(lines));
    if (!first.empty())
        std::printf("%-17s stderr: %s\n", mode.c_str(), first.c_str());
}

void sleepUntilAfterStart(const Remote& remote, milliseconds after)
{
    const std::int64_t until = remote.started + std::chrono::nanoseconds(after).count();
    const std::int64_t left = until - e2e::monotonicNs();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

void measure(Remote& remote, const std::string& mode, const LinkCase& link, const Timing& timing)
{
    bench::Probe& probe = *remote.probe;
    if (link.stalls) {
        sleepUntilAfterStart(remote, 3s);
        remote.link->stall(true);
        std::this_thread::sleep_for(2s);  // for the viewer's writes to fill its socket
        timeTheEnd(mode, remote);
        return;
    }
    sleepUntilAfterStart(remote, timing.early);
    printTrials(mode, "early", bench::runTrialsWithin(probe, timing.trials, timing.budget));
    const auto [flatRate, flatBytes] = countFrames(remote);
    bench::print(mode.c_str(), "frames shown per second (flat)", flatRate);
    bench::print(mode.c_str(), "KiB per frame (flat)", flatBytes / 1024);
    if (probe.trial(bench::flips[0])) {
        const auto [gouraudRate, gouraudBytes] = countFrames(remote);
        bench::print(mode.c_str(), "frames shown per second (Gouraud)", gouraudRate);
        bench::print(mode.c_str(), "KiB per frame (Gouraud)", gouraudBytes / 1024);
    }
    probe.trial(bench::flips[1]);
    sleepUntilAfterStart(remote, timing.late);
    printTrials(mode, "late", bench::runTrialsWithin(probe, timing.trials, timing.budget));
    timeTheEnd(mode, remote);
}

// Measures the viewer over one link: false, having said why, when it did not start or a figure
// could not be taken.
bool measureLink(const std::string& binary, std::string_view place, const LinkCase& link,
                 const Timing& timing)
{
    const std::string mode = std::string(place) + " " + link.name;
    Remote remote;
    bool measured = false;
    try {
        if (place == "waypipe" || place == "waypipe-zstd")
            startOnWaypipe(remote, binary, link.shape, place == "waypipe" ? "" : "zstd");
        else
            startOnX11(remote, binary, place == "x11-shm", link.shape);
        remote.started = e2e::monotonicNs();
        measure(remote, mode, link, timing);
        measured = true;
    } catch (const std::exception& error) {
        std::printf("%-17s failed: %s\n", mode.c_str(), error.what());
    }
    printErrors(mode, remote);
    std::fflush(stdout);
    return measured;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view place = argc >= 3 ? argv[2] : "";
    const std::string_view length = argc >= 4 ? argv[3] : "long";
    const bool known =
        place == "x11" || place == "x11-shm" || place == "waypipe" || place == "waypipe-zstd";
    if (argc < 3 || !known || (length != "long" && length != "short")) {
        std::cerr
            << "usage: " << argv[0]
            << " <viewer binary> <x11|x11-shm|waypipe|waypipe-zstd> [long|short] [link name...]\n";
        return 2;
    }
    Timing timing;
    if (length == "short")
        timing = {.early = 5s, .late = 20s, .trials = 10, .budget = 6s};
    bench::printLoad("before");
    try {
        std::vector<LinkCase> cases(links.begin(), links.end());
        if (place.starts_with("waypipe"))
            cases.insert(cases.end(), waypipeLinks.begin(), waypipeLinks.end());
        const std::vector<std::string_view> named(argv + std::min(argc, 4), argv + argc);
        if (!named.empty())
            std::erase_if(cases, [&](const LinkCase& link) {
                return std::ranges::find(named, link.name) == named.end();
            });
        // On a busy machine a start can fail for want of time: each link gets a second try, and
        // both are printed.
        for (const LinkCase& link : cases)
            if (!measureLink(argv[1], place, link, timing))
                measureLink(argv[1], place, link, timing);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << place << ": " << error.what() << "\n";
        return 1;
    }
    bench::printLoad("after");
    return 0;
}
