// A Wayland compositor slower than its display's refresh, on purpose: mutter nested in a private
// X server (with a session bus of its own), held to a share of one core by a cgroup v1 CPU quota.
// Its frame callbacks then come well under 60 times a second.
#pragma once

#include "x_server.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class SlowMutter {
public:
    // Why such a compositor cannot be had here (no mutter, no session bus launcher, no writable
    // cgroup v1 CPU controller); nothing when it can.
    static std::optional<std::string> unavailable();

    // Starts mutter held to `coreShare` of a core; throws std::runtime_error when its socket does
    // not appear within 20 s.
    explicit SlowMutter(double coreShare);
    ~SlowMutter();
    SlowMutter(const SlowMutter&) = delete;
    SlowMutter& operator=(const SlowMutter&) = delete;

    // The entries that lead a client to this compositor: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
    std::vector<std::string> clientEnvironment() const;

private:
    XServer server_;
    std::filesystem::path runtimeDirectory_;
    std::filesystem::path group_;  // the cgroup holding mutter and its bus
    std::unique_ptr<ChildProcess> mutter_;
};

}  // namespace e2e
