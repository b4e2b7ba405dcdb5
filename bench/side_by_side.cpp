// The viewer measured side by side with two other clients in one run: a peer (bench/gl_cone, a
// like cone in legacy OpenGL on Mesa's software driver) and the floor of a paced X client
// (bench/floor_client, one PresentNotifyMSC a retrace). Each table runs its clients in turn, round
// after round on one session, and prints the median of the rounds, so that a change in the
// machine's load falls on all of them alike. Several viewers ("before=old/coneview") can be
// measured in the same rounds.
// Tables: CPU per presented frame of each client and of its X server or compositor, paced, on
// X11 (Xvfb with openbox; Xvfb's Present counts 60 retraces a second) and on weston nested in Xvfb
// (the viewer as a Wayland client, the others through Xwayland; weston's figure includes
// Xwayland's), with the times the client's threads slept a frame, frames per second, the spread of
// frame intervals, peak resident memory and the time from the start to the first frame shown; the
// same unpaced on both; the viewer on a 3840x2160 X screen with its inside at 800x600 and
// fullscreen; the viewer on X11 at desktop scales 1 and 1.5; and the share of frames whose damage
// is the whole buffer, unpaced on weston and mutter, read from the viewer's WAYLAND_DEBUG requests.
// Usage: side_by_side [--seconds N] [--rounds N] [--only TABLE] [[name=]viewer...]; without a
// viewer, the one built beside it.
#include "child_process.h"
#include "figures.h"
#include "frame_log.h"
#include "slow_compositor.h"
#include "wayland_session.h"
#include "weston_xwayland.h"
#include "x11_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Options {
    std::chrono::seconds measured{5};
    int rounds = 3;
    std::string only;                                          // one table's name; empty for all
    std::vector<std::pair<std::string, std::string>> viewers;  // name, binary
    std::filesystem::path benchFolder;                         // where the other clients are
};

// What one run of a client gave.
struct Sample {
    double cpuPerFrameMs = 0;
    double serverCpuPerFrameMs = 0;
    double sleepsPerFrame = 0;  // times the client's threads slept and were woken
    double framesPerSecond = 0;
    double intervalSpreadMs = 0;  // p99 - p1 of the intervals between frames
    double peakMiB = 0;
    double firstFrameMs = 0;  // from the start to the first frame shown
};

// The columns of a table: each figure of a sample, its heading and how it is printed.
struct Column {
    double Sample::*figure;
    const char* heading;
    const char* format;
};
constexpr std::array columns = {
    Column{&Sample::cpuPerFrameMs, "CPU per frame (ms)", " %.3f |"},
    Column{&Sample::serverCpuPerFrameMs, "server CPU per frame (ms)", " %.3f |"},
    Column{&Sample::sleepsPerFrame, "sleeps per frame", " %.2f |"},
    Column{&Sample::framesPerSecond, "frames/s", " %.0f |"},
    Column{&Sample::intervalSpreadMs, "interval p99 - p1 (ms)", " %.2f |"},
    Column{&Sample::peakMiB, "peak resident (MiB)", " %.1f |"},
    Column{&Sample::firstFrameMs, "first frame (ms)", " %.1f |"},
};

// A client started for one run; its process ends when this goes.
struct Running {
    virtual ~Running() = default;
    virtual e2e::ChildProcess& process() = 0;
};

template <typename Client>
struct Holding : Running {
    template <typename... Arguments>
    explicit Holding(Arguments&&... arguments) : client(std::forward<Arguments>(arguments)...)
    {
    }
    e2e::ChildProcess& process() override
    {
        if constexpr (std::is_same_v<Client, e2e::ChildProcess>)
            return client;
        else
            return client.process();
    }
    Client client;
};

// A client of a table: its name and how to start it with a frame log.
struct Subject {
    std::string name;
    std::function<std::unique_ptr<Running>(const e2e::FrameLog&)> start;
};

// Starts the subject, waits for its first frame and a second more, then measures it and the
// display server for `measured`.
Sample measureOnce(const Subject& subject, pid_t server, std::chrono::seconds measured)
{
    const e2e::FrameLog log;
    const std::int64_t started = e2e::monotonicNs();
    const std::unique_ptr<Running> running = subject.start(log);
    if (!e2e::waitUntil([&] { return !log.read().empty(); }, 10s))
        throw std::runtime_error(subject.name + " showed no frame within 10 s");
    std::this_thread::sleep_for(1s);
    const pid_t pid = running->process().pid();
    const double cpuBefore = bench::cpuMs(pid);
    const double serverBefore = bench::cpuMs(server);
    const long sleepsBefore = bench::sleeps(pid);
    const std::int64_t from = e2e::monotonicNs();
    std::this_thread::sleep_for(measured);
    const double cpu = bench::cpuMs(pid) - cpuBefore;
    const double serverCpu = bench::cpuMs(server) - serverBefore;
    const auto slept = static_cast<double>(bench::sleeps(pid) - sleepsBefore);
    const std::int64_t to = e2e::monotonicNs();
    Sample sample;
    sample.peakMiB = bench::peakResidentMiB(pid);
    running->process().stop(5s);
    const std::vector<e2e::LoggedFrame> shown = log.read();
    const std::vector<e2e::LoggedFrame> measuredFrames = e2e::framesBetween(shown, from, to);
    if (measuredFrames.size() < 2)
        throw std::runtime_error(subject.name + " showed too few frames while measured");
    const auto frames = static_cast<double>(measuredFrames.size());
    sample.cpuPerFrameMs = cpu / frames;
    sample.serverCpuPerFrameMs = serverCpu / frames;
    sample.sleepsPerFrame = slept / frames;
    sample.framesPerSecond = frames / (static_cast<double>(to - from) / 1e9);
    std::vector<double> intervals;
    for (size_t i = 1; i < measuredFrames.size(); ++i)
        intervals.push_back(
            static_cast<double>(measuredFrames[i].nanoseconds - measuredFrames[i - 1].nanoseconds) /
            1e6);
    std::ranges::sort(intervals);
    sample.intervalSpreadMs = bench::percentile(intervals, 99) - bench::percentile(intervals, 1);
    sample.firstFrameMs = static_cast<double>(shown.front().nanoseconds - started) / 1e6;
    return sample;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of each subject's rounds, in the subjects' order.
using Medians = std::vector<std::pair<std::string, Sample>>;

// Runs every subject once a round, in turn, for the rounds asked, and prints the table of the
// medians under `title`.
Medians measureTable(const std::string& title, const std::vector<Subject>& subjects, pid_t server,
                     const Options& options)
{
    std::vector<std::vector<Sample>> samples(subjects.size());
    for (int round = 0; round < options.rounds; ++round)
        for (size_t i = 0; i < subjects.size(); ++i)
            samples[i].push_back(measureOnce(subjects[i], server, options.measured));
    Medians medians;
    std::printf("\n%s: medians of %d rounds of %lld s\n\n", title.c_str(), options.rounds,
                static_cast<long long>(options.measured.count()));
    std::printf("| client |");
    for (const Column& column : columns)
        std::printf(" %s |", column.heading);
    std::printf("\n|---|");
    for (size_t i = 0; i < columns.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (size_t i = 0; i < subjects.size(); ++i) {
        Sample sample;
        std::printf("| %s |", subjects[i].name.c_str());
        for (const Column& column : columns) {
            std::vector<double> values;
            for (const Sample& round : samples[i])
                values.push_back(round.*column.figure);
            sample.*column.figure = median(values);
            std::printf(column.format, sample.*column.figure);
        }
        std::printf("\n");
        medians.emplace_back(subjects[i].name, sample);
    }
    std::fflush(stdout);
    return medians;
}

const Sample& of(const Medians& medians, const std::string& name)
{
    return std::ranges::find(medians, name, &Medians::value_type::first)->second;
}

// Prints each viewer's figure against another subject's, as "<viewer>, <what>: <ratio>×".
void printRatio(const Medians& medians, const Options& options, const std::string& what,
                double Sample::*figure, const std::string& other)
{
    for (const auto& [name, binary] : options.viewers) {
        std::printf("- %s, %s: %.2f×\n", name.c_str(), what.c_str(),
                    of(medians, name).*figure / of(medians, other).*figure);
    }
    std::fflush(stdout);
}

const std::string peerName = "peer (GL cone)";
const std::string lonePeerName = "peer, one llvmpipe thread";

// Prints each viewer's CPU per frame against both peers'.
void printPeerRatios(const Medians& medians, const Options& options)
{
    printRatio(medians, options, "CPU per frame ÷ the peer's", &Sample::cpuPerFrameMs, peerName);
    printRatio(medians, options, "CPU per frame ÷ the one-thread peer's", &Sample::cpuPerFrameMs,
               lonePeerName);
}

// The other clients, started with `environment` (which leads them to an X display). The peer comes
// twice: as a user would run it, llvmpipe with a thread per core, and with one thread, which
// spends no CPU handing work between threads.
std::vector<Subject> peers(const Options& options, const std::vector<std::string>& environment,
                           bool paced)
{
    const std::string binary = options.benchFolder / "gl_cone";
    const auto start = [=](std::vector<std::string> set) {
        return [=](const e2e::FrameLog& log) -> std::unique_ptr<Running> {
            std::vector<std::string> argv = {binary};
            if (!paced)
                argv.emplace_back("--immediate");
            argv.push_back(log.path());
            return std::make_unique<Holding<e2e::ChildProcess>>(
                argv, e2e::environmentWith(set, {"WAYLAND_DISPLAY", "LP_NUM_THREADS"}));
        };
    };
    std::vector<std::string> lone = environment;
    lone.emplace_back("LP_NUM_THREADS=1");
    return {{peerName, start(environment)}, {lonePeerName, start(lone)}};
}

Subject floorClient(const Options& options, const std::vector<std::string>& environment)
{
    const std::string binary = options.benchFolder / "floor_client";
    return {"floor client", [=](const e2e::FrameLog& log) -> std::unique_ptr<Running> {
                return std::make_unique<Holding<e2e::ChildProcess>>(
                    std::vector<std::string>{binary, log.path()},
                    e2e::environmentWith(environment, {"WAYLAND_DISPLAY"}));
            }};
}

const std::string immediate = "CONEVIEW_PRESENT_INTERVAL=immediate";

// Each viewer on the X desktop, with `environment` added, its window then `arranged`.
std::vector<Subject>
x11Viewers(const e2e::Desktop& desktop, const Options& options,
           const std::vector<std::string>& environment, const std::string& suffix = {},
           const std::function<void(const e2e::Desktop&, e2e::WindowId)>& arranged = {})
{
    std::vector<Subject> subjects;
    for (const auto& [name, binary] : options.viewers) {
        subjects.push_back(
            {name + suffix, [&desktop, binary, environment, arranged](const e2e::FrameLog& log) {
                 std::vector<std::string> set = environment;
                 set.push_back(log.option());
                 auto viewer = std::make_unique<Holding<e2e::Viewer>>(desktop, binary, set);
                 if (arranged)
                     arranged(desktop, viewer->client.window());
                 return std::unique_ptr<Running>(std::move(viewer));
             }});
    }
    return subjects;
}

void x11Pacing(const Options& options, bool paced)
{
    const e2e::Desktop desktop;
    std::vector<Subject> subjects =
        x11Viewers(desktop, options, paced ? std::vector<std::string>{} : std::vector{immediate});
    const std::vector<std::string> display = {"DISPLAY=" + desktop.displayName()};
    std::ranges::move(peers(options, display, paced), std::back_inserter(subjects));
    if (paced)
        subjects.push_back(floorClient(options, display));
    const Medians medians = measureTable(paced ? "X11 (Xvfb, Present), paced" : "X11, unpaced",
                                         subjects, desktop.serverPid(), options);
    printPeerRatios(medians, options);
    if (paced)
        printRatio(medians, options, "its server's CPU per frame ÷ the floor client's server's",
                   &Sample::serverCpuPerFrameMs, "floor client");
}

void westonPacing(const Options& options, bool paced)
{
    const e2e::WestonWithXwayland desktop;
    std::vector<Subject> subjects;
    for (const auto& [name, binary] : options.viewers) {
        subjects.push_back(
            {name, [&, binary, paced](const e2e::FrameLog& log) {
                 std::vector<std::string> set = {log.option()};
                 if (!paced)
                     set.push_back(immediate);
                 return std::unique_ptr<Running>(
                     std::make_unique<Holding<e2e::ViewerOnXwaylandDesktop>>(desktop, binary, set));
             }});
    }
    const std::vector<std::string> display = {"DISPLAY=" + desktop.xDisplay()};
    std::ranges::move(peers(options, display, paced), std::back_inserter(subjects));
    if (paced)
        subjects.push_back(floorClient(options, display));
    const Medians medians =
        measureTable(paced ? "weston nested, paced (the others through Xwayland)"
                           : "weston nested, unpaced (the peer through Xwayland)",
                     subjects, desktop.serverPid(), options);
    printPeerRatios(medians, options);
    if (paced)
        printRatio(medians, options, "weston's CPU per frame ÷ the floor client's weston's",
                   &Sample::serverCpuPerFrameMs, "floor client");
}

// A private X session with a 3840x2160 screen: the viewer at 800x600, then fullscreen over it.
struct UltraHdDesktop : e2e::Desktop {
    UltraHdDesktop() : Desktop({}, {}, {3840, 2160}) {}
};

// Waits up to 5 s for the window's inside to become `width` x `height`; throws if it does not.
void waitForSize(const e2e::Desktop& desktop, e2e::WindowId window, int width, int height)
{
    if (!e2e::waitUntil(
            [&] {
                const e2e::Rect inside = desktop.clientRect(window);
                return inside.width == width && inside.height == height;
            },
            5s))
        throw std::runtime_error("the viewer's window did not take its size");
}

void x11Fullscreen(const Options& options)
{
    const UltraHdDesktop desktop;
    std::vector<Subject> subjects =
        x11Viewers(desktop, options, {}, " at 800x600", [](const auto& on, e2e::WindowId window) {
            on.resize(window, 800, 600);
            waitForSize(on, window, 800, 600);
        });
    std::ranges::move(x11Viewers(desktop, options, {}, " fullscreen",
                                 [](const auto& on, e2e::WindowId window) {
                                     on.fullscreen(window);
                                     waitForSize(on, window, 3840, 2160);
                                 }),
                      std::back_inserter(subjects));
    const Medians medians =
        measureTable("X11, a 3840x2160 screen, paced", subjects, desktop.serverPid(), options);
    for (const auto& [name, binary] : options.viewers) {
        const Sample& small = of(medians, name + " at 800x600");
        const Sample& large = of(medians, name + " fullscreen");
        std::printf("- %s fullscreen ÷ 800x600: %.2f× its own CPU, %.2f× with the server's\n",
                    name.c_str(), large.cpuPerFrameMs / small.cpuPerFrameMs,
                    (large.cpuPerFrameMs + large.serverCpuPerFrameMs) /
                        (small.cpuPerFrameMs + small.serverCpuPerFrameMs));
    }
}

// A private X session whose screen holds the viewer's window at desktop scale 1.5.
struct LargeDesktop : e2e::Desktop {
    LargeDesktop() : Desktop({}, {}, {2560, 1600}) {}
};

void x11Scales(const Options& options)
{
    const LargeDesktop desktop;
    std::vector<Subject> subjects =
        x11Viewers(desktop, options, {"CONEVIEW_SCALE=1"}, " at scale 1");
    std::ranges::move(x11Viewers(desktop, options, {"CONEVIEW_SCALE=1.5"}, " at scale 1.5"),
                      std::back_inserter(subjects));
    const Medians medians = measureTable("X11 at desktop scales 1 and 1.5, paced", subjects,
                                         desktop.serverPid(), options);
    for (const auto& [name, binary] : options.viewers)
        std::printf("- %s at scale 1.5 ÷ 1: %.2f× its CPU per frame\n", name.c_str(),
                    of(medians, name + " at scale 1.5").cpuPerFrameMs /
                        of(medians, name + " at scale 1").cpuPerFrameMs);
}

// Of the frames (commits that carry damage) of the surface most committed in a WAYLAND_DEBUG
// transcript (the window's inside), how many damaged the whole 800x600 buffer, and how many
// there were. The first frame has nothing to build on and goes whole: where it does not seem to,
// the transcript is not read right, and it throws rather than report no frame whole.
std::pair<long, long> wholeFrames(const std::filesystem::path& transcript)
{
    struct Surface {
        bool damaged = false;  // since its last commit
        bool whole = false;    // since its last commit
        long wholeFrames = 0;
        long frames = 0;
        bool firstWhole = false;
    };
    std::map<std::string, Surface> surfaces;
    std::ifstream file(transcript);
    for (std::string line; std::getline(file, line);) {
        const size_t at = line.find("-> wl_surface@");
        if (at == std::string::npos)
            continue;
        const size_t dot = line.find('.', at);
        Surface& surface = surfaces[line.substr(at, dot - at)];
        const std::string request = line.substr(dot + 1);
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(request.c_str(), "damage_buffer(%d, %d, %d, %d)", &x, &y, &width,
                        &height) == 4) {
            surface.damaged = true;
            surface.whole |= x <= 0 && y <= 0 && x + width >= 800 && y + height >= 600;
        } else if (request.starts_with("commit(") && surface.damaged) {
            if (surface.frames++ == 0)
                surface.firstWhole = surface.whole;
            surface.wholeFrames += surface.whole ? 1 : 0;
            surface.whole = surface.damaged = false;
        }
    }
    const auto most = std::ranges::max_element(
        surfaces, {}, [](const auto& entry) { return entry.second.frames; });
    if (most == surfaces.end() || most->second.frames == 0)
        throw std::runtime_error("the viewer's WAYLAND_DEBUG transcript has no frame");
    if (!most->second.firstWhole)
        throw std::runtime_error("the viewer's first frame in its WAYLAND_DEBUG transcript is not "
                                 "whole: the transcript is not read right");
    return {most->second.wholeFrames, most->second.frames};
}

// Runs the viewer unpaced on the compositor its `environment` leads to, with WAYLAND_DEBUG, and
// prints how many of its frames were sent whole.
void printWholeFrames(const std::string& compositor, const std::string& name,
                      const std::string& binary, const std::vector<std::string>& environment,
                      std::chrono::seconds measured)
{
    const e2e::FrameLog log;
    const std::filesystem::path transcript = log.path() + ".wayland";
    const int fd = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot make a file for the WAYLAND_DEBUG transcript");
    std::vector<std::string> set = environment;
    set.insert(set.end(), {"WAYLAND_DEBUG=client", immediate, log.option()});
    {
        e2e::ChildProcess viewer({binary}, e2e::environmentWith(set, {"DISPLAY"}), {{fd, 2}});
        close(fd);
        if (!e2e::waitUntil([&] { return !log.read().empty(); }, 10s))
            throw std::runtime_error(name + " showed no frame on " + compositor + " within 10 s");
        std::this_thread::sleep_for(measured);
        viewer.stop(5s);
    }
    const auto [whole, frames] = wholeFrames(transcript);
    std::filesystem::remove(transcript);
    std::printf("| %s | %s | %ld of %ld | %.2f %% |\n", compositor.c_str(), name.c_str(), whole,
                frames, 100.0 * static_cast<double>(whole) / static_cast<double>(frames));
    std::fflush(stdout);
}

void wholeFramesTable(const Options& options)
{
    std::printf("\nFrames whose damage is the whole buffer, unpaced, %lld s each\n\n"
                "| compositor | client | frames sent whole | share |\n|---|---|---|---|\n",
                static_cast<long long>(options.measured.count()));
    {
        const e2e::Compositor weston;
        for (const auto& [name, binary] : options.viewers)
            printWholeFrames("weston nested", name, binary, weston.clientEnvironment(),
                             options.measured);
    }
    if (const auto why = e2e::SlowMutter::unavailable()) {
        std::cerr << "side_by_side: no mutter figures: " << *why << "\n";
        return;
    }
    // Held to as many cores as the machine has: not slowed.
    const e2e::SlowMutter mutter(std::thread::hardware_concurrency());
    for (const auto& [name, binary] : options.viewers)
        printWholeFrames("mutter nested", name, binary, mutter.clientEnvironment(),
                         options.measured);
}

Options parse(int argc, char** argv)
{
    Options options;
    options.benchFolder = std::filesystem::absolute(argv[0]).parent_path();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool valued = i + 1 < argc;
        if (argument == "--seconds" && valued)
            options.measured = std::chrono::seconds(std::max(1, std::atoi(argv[++i])));
        else if (argument == "--rounds" && valued)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--only" && valued)
            options.only = argv[++i];
        else if (const size_t equals = argument.find('='); equals != std::string::npos)
            options.viewers.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
        else
            options.viewers.emplace_back("viewer", argument);
    }
    if (options.viewers.empty())  // this build's
        options.viewers.emplace_back("viewer", options.benchFolder.parent_path() / "app/coneview");
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const std::vector<std::pair<std::string, std::function<void()>>> tables = {
        {"x11", [&] { x11Pacing(options, true); }},
        {"weston", [&] { westonPacing(options, true); }},
        {"x11-unpaced", [&] { x11Pacing(options, false); }},
        {"weston-unpaced", [&] { westonPacing(options, false); }},
        {"fullscreen", [&] { x11Fullscreen(options); }},
        {"scales", [&] { x11Scales(options); }},
        {"whole", [&] { wholeFramesTable(options); }},
    };
    if (!options.only.empty() &&
        std::ranges::find(tables, options.only, &decltype(tables)::value_type::first) ==
            tables.end()) {
        std::cerr << "usage: " << argv[0]
                  << " [--seconds N] [--rounds N] "
                     "[--only x11|weston|x11-unpaced|weston-unpaced|fullscreen|scales|whole] "
                     "[[name=]viewer...]\n";
        return 2;
    }
    try {
        bench::printLoad("before");
        for (const auto& [name, table] : tables)
            if (options.only.empty() || options.only == name)
                table();
        std::printf("\n");
        bench::printLoad("after");
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
