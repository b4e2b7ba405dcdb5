// A link to an X server that can be stalled, as a network stops carrying anything: a relay on the
// loopback address, listening as an X display (TCP port 6000 + its number) and passing each
// connection's bytes both ways to the X server's own TCP port, on a thread of its own. Once
// stalled, it reads nothing more from either side, so a program's writes fill its socket and then
// block, as they would behind a dead link; how much is held up before the link tells when they
// have.
#pragma once

#include "child_process.h"

#include <atomic>
#include <string>
#include <thread>

namespace e2e {

class StallingLink {
public:
    // Relays to the X server whose local display name (":3") is given, which must listen on TCP
    // too; throws std::runtime_error when no display number is free to listen on.
    explicit StallingLink(const std::string& serverDisplay);
    ~StallingLink();
    StallingLink(const StallingLink&) = delete;
    StallingLink& operator=(const StallingLink&) = delete;

    // The value of DISPLAY that reaches the server through the link, e.g. "127.0.0.1:105".
    const std::string& displayName() const { return name_; }
    void stall() { stalled_ = true; }
    // The bytes the programs have written that wait before the stalled link, in their sockets
    // and the link's, as last looked at.
    std::size_t heldUp() const { return heldUp_; }
    // How many reads took the programs' bytes so far: about how many writes they made.
    std::size_t programReads() const { return programReads_; }

private:
    void relay();

    FileDescriptor listening_;
    Pipe wake_;  // written to end the relay
    int serverPort_;
    std::string name_;
    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> heldUp_{0};
    std::atomic<std::size_t> programReads_{0};
    std::thread thread_;
};

}  // namespace e2e
