// A window whose window system cannot show its pixels, found only at a present (the buffer cannot
// be had, or the window system refuses the frame): the program never examines what Present
// returns, so the process must end there with status 1 and one line on stderr that names the
// window system (a test's stand-in here) and the reason.
#include <present/backend.h>

#include <present.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace test {
namespace {

// Where the stand-in window system fails.
enum class FailsAt { acquire, show };

class FailingBackend final : public present::PresentBackend {
public:
    explicit FailingBackend(FailsAt where)
        : PresentBackend(std::make_shared<present::WindowContents>()), where_(where)
    {
    }

    std::string_view windowSystem() const override { return "a test's window system"; }

    std::optional<present::Buffer> acquire(int, int, std::string& failure) override
    {
        if (where_ == FailsAt::acquire) {
            failure = "no buffer can be had";
            return std::nullopt;
        }
        pixels_.resize(4);
        return present::Buffer{{pixels_.data(), 2, 2, 2}, 0};
    }

    bool show(std::span<const present::Rect>, std::uint64_t, std::string& failure) override
    {
        failure = "the frame is refused";
        return false;
    }

    Clock::duration refreshPeriod() const override { return std::chrono::milliseconds(16); }

private:
    FailsAt where_;
    std::vector<std::uint32_t> pixels_;
};

struct Failure {
    const char* name;
    FailsAt where;
    const char* line;  // what stderr must be, whole
};

void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << failure.name;
}

class UnshowableWindowTest : public testing::TestWithParam<Failure> {};

TEST_P(UnshowableWindowTest, EndsTheProcessWithOneLineNamingTheWindowSystemAndStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::uint32_t> pixels(4, 0xFF0000);
    EXPECT_EXIT(
        {
            present::Presenter presenter(
                present::own(std::make_unique<FailingBackend>(GetParam().where)),
                present::PresentMode::immediate);
            presenter.present({pixels, 2, 2, 2});
        },
        testing::ExitedWithCode(1), std::string("^") + GetParam().line + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnshowableWindowTest,
    testing::Values(
        Failure{"AtAcquire", FailsAt::acquire,
                "present_tests: a window cannot show pixels on a test's window system: no buffer "
                "can be "
                "had"},
        Failure{
            "AtShow", FailsAt::show,
            "present_tests: a window cannot show pixels on a test's window system: the frame is "
            "refused"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

}  // namespace
}  // namespace test
