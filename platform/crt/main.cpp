// Stands in for the platform's run-time start-up: builds the command line from the arguments and
// calls WinMain. The command line is the arguments joined by spaces, without the quoting the
// platform keeps; there is no wide command line and no start-up information.
#include <windows.h>

#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    std::string line = commandLine(argc, argv);
    const auto instance = reinterpret_cast<HINSTANCE>(const_cast<char*>(&processImage));
    return WinMain(instance, nullptr, line.data(), SW_SHOWDEFAULT);
}
