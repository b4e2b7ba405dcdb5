#include "zenity.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace present {

void showZenityMessageBox(std::string_view caption, std::string_view text, bool error)
{
    // Arguments, not a shell line, and no markup: the text is shown as it is.
    std::string kind = error ? "--error" : "--info";
    std::string title = "--title=" + std::string(caption);
    std::string body = "--text=" + std::string(text);
    std::string noMarkup = "--no-markup";
    std::string program = "zenity";
    char* arguments[] = {program.data(), kind.data(),     title.data(),
                         body.data(),    noMarkup.data(), nullptr};
    // GTK's warnings are zenity's business, not the program's error output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return;  // no zenity on PATH
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace present
