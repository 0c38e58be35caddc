// Starts one program and measures it from the outside:
//   start-up      process start until its first top-level window is mapped
//   sound         until the first non-silent sample reaches the "tap" sink,
//                 counted from the moment the program prints "T0 <ns>"
//                 (CLOCK_MONOTONIC) on stdout, or from process start; and
//                 from process start in any case
//   cpu           user + system seconds over a window of the run
//   peak memory   the largest resident size the kernel saw (wait4)
// With --smaps FILE it also copies the program's /proc/PID/smaps to FILE at
// the end of the CPU window, to see which mappings the memory is in.
// Prints one "key value" line per figure.
//
// probe [--sound] [--t0] [--cpu-after-sound S | --cpu-after-map S] [--smaps FILE]
//       [--close-after-map] -- program args...
#include "x11_windows.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace
{
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

pid_t Spawn(char** argv, int* outFd)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    *outFd = fds[0];
    return pid;
}

// User + system CPU seconds of all the process's threads so far.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    if (end == std::string::npos)
    {
        return NAN;
    }
    // Fields after the command name start with field 3 (state); utime and
    // stime are fields 14 and 15.
    std::vector<std::string> fields;
    size_t at = end + 2;
    while (at < line.size())
    {
        const size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space - at));
        if (space == std::string::npos)
        {
            break;
        }
        at = space + 1;
    }
    if (fields.size() < 13)
    {
        return NAN;
    }
    return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}
} // namespace

int main(int argc, char** argv)
{
    bool wantSound = false, t0FromChild = false, closeAfterMap = false;
    double cpuAfterSound = 0, cpuAfterMap = 0;
    const char* smapsTo = nullptr;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first)
    {
        const std::string arg = argv[first];
        if (arg == "--sound")
            wantSound = true;
        else if (arg == "--t0")
            t0FromChild = true;
        else if (arg == "--close-after-map")
            closeAfterMap = true;
        else if (arg == "--cpu-after-sound" && first + 1 < argc)
            cpuAfterSound = std::atof(argv[++first]);
        else if (arg == "--cpu-after-map" && first + 1 < argc)
            cpuAfterMap = std::atof(argv[++first]);
        else if (arg == "--smaps" && first + 1 < argc)
            smapsTo = argv[++first];
        else
        {
            std::fprintf(stderr, "probe: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (first + 1 >= argc)
    {
        std::fprintf(stderr, "usage: probe [options] -- program args...\n");
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "probe: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    // The recorder runs (and delivers the sink's continuous silence) before
    // the program starts, so its own start-up is not measured.
    int tapFd = -1;
    pid_t tapPid = -1;
    if (wantSound)
    {
        char* rec[] = {const_cast<char*>("parec"),
                       const_cast<char*>("--device=tap.monitor"),
                       const_cast<char*>("--format=s16le"),
                       const_cast<char*>("--rate=44100"),
                       const_cast<char*>("--channels=1"),
                       const_cast<char*>("--latency-msec=5"),
                       nullptr};
        tapPid = Spawn(rec, &tapFd);
        char buffer[4096];
        if (tapPid < 0 || read(tapFd, buffer, sizeof buffer) <= 0)
        {
            std::fprintf(stderr, "probe: cannot record the tap\n");
            return 1;
        }
    }

    int childOut = -1;
    const double started = Now();
    const pid_t child = Spawn(argv + first + 1, &childOut);
    if (child < 0)
    {
        return 1;
    }

    double t0 = t0FromChild ? NAN : started;
    const double cpuWindow = cpuAfterSound > 0 ? cpuAfterSound : cpuAfterMap;
    double mapped = NAN, heard = NAN, cpuFrom = NAN, cpuStart = NAN, cpuSeconds = NAN;
    Window window = 0;
    std::string childText;
    const double deadline = started + 60;
    bool done = false;
    while (!done && Now() < deadline)
    {
        pollfd fds[3] = {
            {ConnectionNumber(display), POLLIN, 0}, {childOut, POLLIN, 0}, {tapFd, POLLIN, 0}};
        poll(fds, wantSound ? 3 : 2, 20);
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root &&
                !event.xmap.override_redirect && std::isnan(mapped))
            {
                mapped = Now();
                window = event.xmap.window;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP))
        {
            char buffer[512];
            const ssize_t n = read(childOut, buffer, sizeof buffer);
            if (n > 0)
            {
                childText.append(buffer, static_cast<size_t>(n));
                const size_t at = childText.find("T0 ");
                if (std::isnan(t0) && at != std::string::npos &&
                    childText.find('\n', at) != std::string::npos)
                {
                    t0 = std::atof(childText.c_str() + at + 3) / 1e9;
                }
            }
            else
            {
                childOut = -1; // closed; poll ignores negative descriptors
            }
        }
        if (wantSound && (fds[2].revents & POLLIN))
        {
            int16_t samples[2048];
            const ssize_t n = read(tapFd, samples, sizeof samples);
            for (ssize_t i = 0; i < n / 2 && std::isnan(heard); ++i)
            {
                // Anything above 5 % of full scale is the program's sound.
                if (std::abs(static_cast<int>(samples[i])) > 1638 && !std::isnan(t0))
                {
                    heard = Now();
                }
            }
        }

        // The CPU window opens at the first sound, or a second after the map
        // so that the window has settled.
        if (cpuWindow > 0 && std::isnan(cpuStart))
        {
            const double from = cpuAfterSound > 0 ? heard : mapped + 1.0;
            if (!std::isnan(from) && Now() >= from)
            {
                cpuFrom = Now();
                cpuStart = CpuSeconds(child);
            }
        }
        if (!std::isnan(cpuStart) && std::isnan(cpuSeconds) && Now() >= cpuFrom + cpuWindow)
        {
            cpuSeconds = CpuSeconds(child) - cpuStart;
            if (smapsTo)
            {
                std::ofstream(smapsTo)
                    << std::ifstream("/proc/" + std::to_string(child) + "/smaps").rdbuf();
            }
        }

        const bool cpuDone = cpuWindow <= 0 || !std::isnan(cpuSeconds);
        const bool soundDone = !wantSound || !std::isnan(heard);
        const bool mapDone = !closeAfterMap || !std::isnan(mapped);
        done = cpuDone && soundDone && mapDone;
        int status;
        if (waitpid(child, &status, WNOHANG) == child)
        {
            std::fprintf(stderr, "probe: %s ended early\n", argv[first + 1]);
            return 1;
        }
    }

    // Ask the program to close like a window manager's close box would; if it
    // does not go, end it.
    if (window)
    {
        SendDeleteWindow(window);
    }
    int status = 0;
    rusage usage{};
    const double closeBy = Now() + (window ? 5 : 0);
    while (wait4(child, &status, WNOHANG, &usage) == 0)
    {
        if (Now() > closeBy)
        {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        usleep(10000);
    }
    if (tapPid > 0)
    {
        kill(tapPid, SIGTERM);
        waitpid(tapPid, nullptr, 0);
    }

    if (!done)
    {
        std::fprintf(stderr, "probe: timed out\n");
        return 1;
    }
    if (!std::isnan(mapped))
        std::printf("startup_ms %.1f\n", (mapped - started) * 1000);
    if (!std::isnan(heard))
    {
        std::printf("sound_ms %.1f\n", (heard - t0) * 1000);
        std::printf("sound_from_start_ms %.1f\n", (heard - started) * 1000);
    }
    if (!std::isnan(cpuSeconds))
        std::printf("cpu_s %.3f\n", cpuSeconds);
    std::printf("peak_kib %ld\n", usage.ru_maxrss);
    return 0;
}
