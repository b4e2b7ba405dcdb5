/*
 * Starts the viewer and polls until its window shows a picture or it ends; reads back and judges a
 * child's error output.
 */
#include "viewer_launch.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace e2e {

using namespace std::chrono_literals;

std::unique_ptr<ChildProcess> launchViewer(const std::string& binary,
                                           const std::vector<std::string>& environment,
                                           const std::vector<std::pair<int, int>>& fds,
                                           const ShowsPicture& shows)
{
    auto process =
        std::make_unique<ChildProcess>(std::vector<std::string>{binary}, environment, fds);
    std::string seen = "no window with its title";
    // The viewer's end stops the wait at once, and `shows` is then not asked.
    const bool shown =
        waitUntil([&] { return process->waitForExit(0ms).has_value() || shows(seen); }, 10s);
    // Comes before the check of `shown`, so that an ended viewer is reported with its exit code.
    if (const std::optional<int> code = process->waitForExit(0ms))
        throw std::runtime_error("the viewer ended with code " + std::to_string(*code) +
                                 " before showing its window");
    if (!shown)
        throw std::runtime_error("the viewer showed no lit window within 10 s, only " + seen);
    return process;
}

std::string ErrorOutput::text() const
{
    std::string text;
    char buffer[4096];
    // pread leaves the file offset alone, which a child writing through a duplicate of this
    // descriptor shares; the text's length so far is the next place to read.
    for (ssize_t got;
         (got = pread(fd(), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

bool hasSanitizerReport(const std::string& errors)
{
    // UndefinedBehaviorSanitizer's messages say "runtime error:" and need not name the sanitizer.
    return errors.find("Sanitizer") != std::string::npos ||
           errors.find("runtime error:") != std::string::npos;
}

}  // namespace e2e
