// Message boxes through a desktop's dialog program: stand-ins for zenity and kdialog on PATH record
// the arguments they were started with, which must carry the caption and text as they are (no
// shell between), and the first program found must be the only one started.
#include "dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("dialog-test-" + std::to_string(getpid()));
        fs::create_directories(folder);
        savedPath = std::getenv("PATH");
        setenv("PATH", folder.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(folder);
    }

    // Puts a stand-in for the program on PATH that records its arguments, NUL-separated.
    void install(const std::string& program) const
    {
        const fs::path script = folder / program;
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << record(program).string()
                              << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    fs::path record(const std::string& program) const { return folder / (program + ".args"); }

    // The arguments the stand-in was started with; empty when it was not.
    std::vector<std::string> argumentsOf(const std::string& program) const
    {
        std::ifstream file(record(program));
        const std::string all{std::istreambuf_iterator<char>(file), {}};
        std::vector<std::string> arguments;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            arguments.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

    fs::path folder;
    std::string savedPath;
};

// Shell metacharacters, quotes and a line break, which a shell line would mangle.
constexpr const char* text = "Direct3D failed; $(rm -rf x) \"quoted\" 'too'\nsecond line";

TEST_F(DialogTest, ZenityShowsTheTextAsItIsAndIsWaitedFor)
{
    install("zenity");
    install("kdialog");
    EXPECT_TRUE(windowing::showDialogMessageBox("Our Direct3D Program", text, true));
    EXPECT_EQ(argumentsOf("zenity"),
              (std::vector<std::string>{"--error", "--title=Our Direct3D Program",
                                        std::string("--text=") + text, "--no-markup"}));
    EXPECT_TRUE(argumentsOf("kdialog").empty()) << "only the first dialog program shows the box";
}

TEST_F(DialogTest, KdialogWhereThereIsNoZenity)
{
    install("kdialog");
    EXPECT_TRUE(windowing::showDialogMessageBox("Caption", text, false));
    EXPECT_EQ(argumentsOf("kdialog"),
              (std::vector<std::string>{"--title", "Caption", "--msgbox", text}));
}

TEST_F(DialogTest, NothingWhereThereIsNoDialogProgram)
{
    EXPECT_FALSE(windowing::showDialogMessageBox("Caption", text, true));
}

}  // namespace
