// Starting the real viewer for a test, on any window system: it counts as started once its window
// shows lit pixels. Its error output can go to a file, read back to see that it said nothing or one
// line, and no sanitizer report.
#pragma once

#include "child_process.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Tells whether the viewer's window shows lit pixels yet; if not, may say in `seen` what it saw.
using ShowsPicture = std::function<bool(std::string& seen)>;

// Starts `binary` with the environment and descriptors as ChildProcess takes them and waits up to
// 10 s for `shows`; throws std::runtime_error when the viewer ends first or shows nothing lit.
std::unique_ptr<ChildProcess> launchViewer(const std::string& binary,
                                           const std::vector<std::string>& environment,
                                           const std::vector<std::pair<int, int>>& fds,
                                           const ShowsPicture& shows);

// A file that takes a child's error output, read back once the child has ended.
class ErrorOutput {
public:
    int fd() const { return fileno(file_.get()); }
    std::string text() const;

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{std::tmpfile(), &std::fclose};
};

// Whether the error output holds an AddressSanitizer or UndefinedBehaviorSanitizer report.
bool hasSanitizerReport(const std::string& errors);

}  // namespace e2e
