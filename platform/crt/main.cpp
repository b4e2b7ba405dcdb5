// Stands in for the platform's run-time start-up: builds the command line from the arguments and
// calls WinMain. The command line is the arguments joined by spaces, without the quoting the
// platform keeps; there is no wide command line and no start-up information. As GNU programs do,
// it answers a lone --help or --version itself, before the program starts: the program ignores
// its command line.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The object whose address is the process's instance handle.
const char processImage = 0;

// Joins the arguments after the program name with single spaces.
std::string commandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

// Prints what `--help` or `--version` asks for; false for any other command line.
bool answeredOption(int argc, char** argv)
{
    const std::string_view option = argc == 2 ? argv[1] : "";
    const char* name = program_invocation_short_name;
    if (option == "--version") {
        std::printf("%s %s\n", name, CONEVIEW_VERSION);
        return true;
    }
    if (option == "--help") {
        std::printf("Usage: %s\n"
                    "Shows a cone spinning in a window. The arrow keys and Page Up/Page Down move "
                    "the camera;\nF1 to F7 switch how the cone is drawn. Close the window to quit. "
                    "Other arguments\nare ignored.\n\n"
                    "  --help     show this help and exit\n"
                    "  --version  show the version and exit\n\n"
                    "The keys, the window systems and the settings: man %s\n",
                    name, name);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (answeredOption(argc, argv))
        return std::fflush(stdout) == 0 ? 0 : 1;
    std::string line = commandLine(argc, argv);
    const auto instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&processImage));
    return WinMain(instance, nullptr, line.data(), SW_SHOWDEFAULT);
}
