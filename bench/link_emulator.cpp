// A slow link on this machine, as a program of its own (bench/link.h): between a TCP port of
// 127.0.0.1 (or a Unix socket) and a Unix socket, with a bandwidth, a one-way delay and a bounded
// bottleneck queue. SIGUSR1 stalls the link or lets it pass again; SIGTERM or SIGINT end it, and it
// prints the bytes that passed each way. Run it in a network namespace of its own
// (`unshare -n`, then `ip link set lo up`) to keep what it carries off every real interface. A
// socket name beginning with '@' is in the abstract namespace (an X server's "@/tmp/.X11-unix/XN"),
// which is the network namespace's own.
// Usage: link_emulator (--port N | --listen PATH) --to PATH [--mbit R] [--delay-ms D]
//        [--queue-kib Q]
#include "link.h"

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

struct Options {
    bench::ListenAt at;
    std::string target;
    bench::LinkShape shape;
};

// Reads the options; nothing when they are not understood.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--port")
            options.at.port = std::atoi(value);
        else if (name == "--listen")
            options.at.path = value;
        else if (name == "--to")
            options.target = value;
        else if (name == "--mbit")
            options.shape.megabitsPerSecond = std::atof(value);
        else if (name == "--delay-ms")
            options.shape.delay = std::chrono::microseconds(std::lround(std::atof(value) * 1000));
        else if (name == "--queue-kib")
            options.shape.queueBytes = static_cast<std::size_t>(std::atoi(value)) * 1024;
        else
            return std::nullopt;
    }
    const bool listens =
        (options.at.port > 0 && options.at.port < 65536) || !options.at.path.empty();
    if (argc % 2 == 0 || !listens || options.target.empty() || options.shape.queueBytes == 0)
        return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: " << argv[0]
                  << " (--port N | --listen PATH) --to PATH [--mbit R] [--delay-ms D]"
                     " [--queue-kib Q]\n";
        return 2;
    }
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGUSR1, SIGTERM, SIGINT})
        sigaddset(&handled, signal);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);  // before the link's threads, which inherit it
    try {
        bench::Link link(options->at, options->target, options->shape);
        bool stalled = false;
        for (int signal = 0; sigwait(&handled, &signal) == 0 && signal == SIGUSR1;) {
            stalled = !stalled;
            link.stall(stalled);
        }
        std::printf("bytes towards %s: %llu\nbytes from it: %llu\n", options->target.c_str(),
                    static_cast<unsigned long long>(link.bytesTowardsTarget()),
                    static_cast<unsigned long long>(link.bytesFromTarget()));
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
