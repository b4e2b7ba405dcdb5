// Watching the real viewer's picture from outside, for the key-to-screen benchmarks: F5 switches
// the cone to Gouraud shading (many pixels blend red and white) and F4 back to flat shading (only
// red and white). A trial sends one of the two keys through XTest and waits for the first damage
// of the watched window (the XDamage extension) whose picture shows the key's effect; the picture
// is read back through shared memory where the X server has MIT-SHM, else with GetImage. A
// trial's latency runs from just before the key is sent to the moment the damage event whose
// picture showed the effect was read.
#pragma once

#include "x_server.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using std::chrono::milliseconds;

// A connection of this program's own to an X server, closed when it goes.
class Connection {
public:
    // Throws std::runtime_error when it cannot connect.
    explicit Connection(const std::string& name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    _XDisplay* get() const { return display_; }

private:
    _XDisplay* display_;
};

enum class Shading { flat, gouraud, unclear };

// What a trial's key is expected to show.
struct Flip {
    const char* key;
    Shading shows;
};
inline constexpr std::array<Flip, 2> flips = {{{"F5", Shading::gouraud}, {"F4", Shading::flat}}};

// The window whose damage shows the viewer's frames, with its area that shows the viewer's inside,
// and the keys sent to the X server it is on.
class Probe {
public:
    // Watches `area` of `window` through `display`, which must outlive the probe; a trial gives up
    // after `trialTimeout`. Sends a Shift key first, so that the clients' one fetch of XTest's
    // keymap comes before the trials.
    Probe(_XDisplay* display, e2e::WindowId window, const e2e::Rect& area,
          milliseconds trialTimeout = std::chrono::seconds(2));
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The median interval between the window's damage reports over `span`, in ms.
    double medianDamageIntervalMs(milliseconds span);
    // Whether the area shows the cone with this shading now.
    bool shows(Shading shading);
    // Sends the flip's key and waits for the first damage whose picture shows its effect: the
    // latency in ms, or nothing when no picture showed it in time.
    std::optional<double> trial(const Flip& flip);

private:
    struct Watch;
    _XDisplay* display_;
    milliseconds trialTimeout_;
    std::unique_ptr<Watch> watch_;
};

struct Trials {
    std::vector<double> latencies;  // in ms, of the trials that saw their effect, sorted
    int timedOut = 0;               // trials whose effect did not show in time
};

// Runs trials, alternating F5 and F4 after random pauses of 0 to 50 ms, from flat shading back to
// it: `count` of them, or fewer where the pairs of them run past `budget` (one pair at least).
// Throws std::runtime_error when the viewer does not show flat shading within 2 s to begin with.
Trials runTrialsWithin(Probe& probe, int count, milliseconds budget = milliseconds::max());

}  // namespace bench
