#include "dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace windowing {
namespace {

// A dialog program and the arguments that make it show a message box.
struct DialogProgram {
    const char* name;
    std::vector<std::string> (*arguments)(std::string_view caption, std::string_view text,
                                          bool error);
};

// zenity shows the text as it is, without Pango markup.
std::vector<std::string> zenityArguments(std::string_view caption, std::string_view text,
                                         bool error)
{
    return {"zenity", error ? "--error" : "--info", "--title=" + std::string(caption),
            "--text=" + std::string(text), "--no-markup"};
}

std::vector<std::string> kdialogArguments(std::string_view caption, std::string_view text,
                                          bool error)
{
    return {"kdialog", "--title", std::string(caption), error ? "--error" : "--msgbox",
            std::string(text)};
}

constexpr std::array<DialogProgram, 2> dialogPrograms = {{
    {"zenity", zenityArguments},
    {"kdialog", kdialogArguments},
}};

// Starts the program found on PATH with the arguments, its output and error output thrown away
// (toolkit warnings are its business, not the program's), and waits for it to end. False when it
// could not be started.
bool runAndWait(const char* program, std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace

bool showDialogMessageBox(std::string_view caption, std::string_view text, bool error)
{
    for (const DialogProgram& program : dialogPrograms)
        if (runAndWait(program.name, program.arguments(caption, text, error)))
            return true;
    return false;
}

}  // namespace windowing
