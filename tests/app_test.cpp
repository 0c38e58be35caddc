// The built player as a user starts it: a separate process, seen and closed
// through the X server.
#include "harness.h"
#include "x11_windows.h"

#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

class ExecutableTest : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(ExecutableTest, OpensOneWindowIgnoringArgumentsAndExitsCleanlyWhenClosed)
{
    // The build's program, or an installed copy (the package check names one).
    const char* installed = std::getenv("WXVELMORA_INSTALLED_EXE");
    std::vector<std::string> argv{installed ? installed : WXVELMORA_EXE};
    for (const std::string& arg : GetParam())
    {
        argv.push_back(arg);
    }
    const std::string log = Media::Dir() + "/player-" + std::to_string(getpid()) + ".log";
    const pid_t pid = Spawn(argv, log);
    ASSERT_GT(pid, 0);

    std::vector<XTopLevel> windows;
    const bool appeared = WaitFor(
        [&]
        {
            windows = ViewableTopLevels(pid);
            return !windows.empty();
        });
    RunEventLoopFor(500); // a second window would show up by now
    windows = ViewableTopLevels(pid);
    if (!appeared || windows.size() != 1)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << windows.size() << " windows appeared";
    }
    EXPECT_EQ(windows[0].title, "wxVelmora");

    SendDeleteWindow(windows[0].id);
    int status = -1;
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!exited)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(exited) << "still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::stringstream output;
    output << std::ifstream(log).rdbuf();
    unlink(log.c_str());
    EXPECT_EQ(output.str().find("Usage"), std::string::npos) << output.str();
    EXPECT_EQ(output.str().find("nrecognized"), std::string::npos) << output.str();
}

namespace
{
const std::vector<std::vector<std::string>> kArguments = {
    {}, {"--help"}, {"foo", "bar"}, {"-v", "--verbose"}};

std::string ArgumentsName(const testing::TestParamInfo<std::vector<std::string>>& info)
{
    static const char* const names[] = {"None", "Help", "Words", "Verbose"};
    return names[info.index];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Arguments, ExecutableTest, testing::ValuesIn(kArguments), ArgumentsName);
