// What the player's confinement costs at start-up: the file system rules
// (Landlock) and the system-call filter (seccomp), each made as the player
// makes them, in a fresh process per run. Prints "fs_ms" and "calls_ms" and
// whether each took effect on this kernel.
#include "gtk/confinement.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace
{
double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
} // namespace

int main()
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return 1;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        const double start = Now();
        const ImageLoading images = PrepareImageLoading();
        const bool files = ConfineFileSystem(images);
        const double between = Now();
        ConfineSystemCalls(images.loaders != nullptr);
        const double end = Now();
        RemoveTemporaryFolder();
        dprintf(fds[1], "fs_ms %.3f\ncalls_ms %.3f\nlandlock %d\n", between - start, end - between,
                files ? 1 : 0);
        _exit(0);
    }
    close(fds[1]);
    char out[256];
    const ssize_t length = read(fds[0], out, sizeof out - 1);
    waitpid(child, nullptr, 0);
    if (length <= 0)
    {
        return 1;
    }
    out[length] = '\0';
    std::fputs(out, stdout);
    return 0;
}
