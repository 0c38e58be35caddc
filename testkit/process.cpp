/*
 * Launches child programs with posix_spawnp and collects them with waitpid. StartProcess does the
 * launch for both Spawn, which adds a failure report, and OutputOf, which drains a pipe and then
 * reaps. A pid returned by Spawn stays a zombie after it ends until HasEnded or StopProcess
 * collects it.
 */
#include "process.h"
#include "failure.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Started StartProcess(const std::vector<std::string>& argv, const std::string& logPath, bool pipeOut,
                     const std::string& inputPath)
{
    // These pointers borrow the strings of `argv`, which must hold at least the program's name.
    std::vector<char*> args;
    for (const std::string& a : argv)
    {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child at exec; the dup2 copy on stdout lacks the flag
    // and survives.
    if (pipeOut && pipe2(fds, O_CLOEXEC) != 0)
    {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!inputPath.empty())
    {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDWR, 0);
    }
    if (pipeOut)
    {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    }
    else
    {
        // Stderr is opened first, so stdout shares its file offset and neither overwrites the
        // other.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
    Started started;
    if (posix_spawnp(&started.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    {
        started.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pipeOut)
    {
        // While this process held the writing end, a reader would never see end of file.
        close(fds[1]);
        started.out = fds[0];
        if (started.pid < 0)
        {
            close(fds[0]);
            started.out = -1;
        }
    }
    return started;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath,
            const std::string& inputPath)
{
    const Started child = StartProcess(argv, logPath, false, inputPath);
    if (child.pid <= 0)
    {
        ReportFailure("cannot start " + argv[0]);
    }
    return child.pid;
}

bool HasEnded(pid_t pid, int* status)
{
    return waitpid(pid, status, WNOHANG) == pid;
}

void StopProcess(pid_t pid, int signal)
{
    // kill() takes 0 or -1 as a whole group of processes, so a failed start must not reach it.
    if (pid > 0)
    {
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
    }
}

std::string OutputOf(const std::vector<std::string>& argv)
{
    const Started program = StartProcess(argv, "/dev/null", true);
    std::string text;
    if (program.pid < 0)
    {
        return text;
    }
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid: a child blocked on a full pipe would never end.
    while ((n = read(program.out, buffer, sizeof buffer)) > 0)
    {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(program.out);
    waitpid(program.pid, nullptr, 0);
    return text;
}
