// Starts one program and measures it from the outside:
//   start-up      process start until its first top-level window is mapped
//   sound         until the first sound above 5 % of full scale reaches the
//                 "tap" sink, counted from the moment the program prints
//                 "T0 <ns>" (CLOCK_MONOTONIC) on stdout, or from process
//                 start; and from process start in any case
//   peak memory   the largest resident size the kernel saw (wait4), and the
//                 largest proportional set size of the program and the
//                 processes it started, sampled every 0.1 s
//   cpu           user + system seconds over a window of the run, of the
//                 program and the processes it started
//   picture       until the video's first picture (the test bars) shows on
//                 screen in an area of the program's window, from T0 and from
//                 process start
//   marks         each "MARK <name> <ns>" line the program prints, from T0
// With --smaps FILE it also copies the program's /proc/PID/smaps to FILE at
// the end of the CPU window, to see which mappings the memory is in.
// Prints one "key value" line per figure.
//
// probe [--sound] [--picture X,Y,W,H | --picture window] [--t0]
//       [--cpu-after-sound S | --cpu-after-map S] [--smaps FILE] [--close-after-map]
//       -- program args...
// The picture's area is in the program's window (its client area), or all of
// it; the window is the program's first one that is not a dialog.
#include "audio_tap.h"
#include "process.h"
#include "screen_windows.h"
#include "screen_windows_mutter.h"

#include <X11/Xlib.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kLoud = 0.05; // of full scale: the program's sound, not noise

struct Options
{
    bool sound = false;
    bool t0FromChild = false;
    bool closeAfterMap = false;
    bool picture = false;
    bool pictureIsWindow = false; // else the rectangle below
    int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
    double cpuAfterSound = 0;
    double cpuAfterMap = 0;
    std::string smapsTo;
    std::vector<std::string> program;

    double CpuWindow() const
    {
        return cpuAfterSound > 0 ? cpuAfterSound : cpuAfterMap;
    }
};

// What one run has seen so far; NaN is "not yet".
struct Run
{
    Started child;
    double started = NAN;
    double t0 = NAN;
    double mapped = NAN;
    double heard = NAN;
    double pictured = NAN;
    double cpuFrom = NAN;
    double cpuStart = NAN;
    double cpuSeconds = NAN;
    double pssSampled = 0;
    long peakPssKib = 0;            // of the program and what it started, sampled
    Window window = 0;              // the program's first that is not a dialog
    std::set<unsigned long> before; // windows managed before the program started
    double rootMapped = NAN;        // when something was last mapped on the root
    std::string childText;
    std::vector<std::pair<std::string, double>> marks;
};

bool ParseOptions(int argc, char** argv, Options* options)
{
    int at = 1;
    for (; at < argc && std::string(argv[at]) != "--"; ++at)
    {
        const std::string arg = argv[at];
        const bool hasValue = at + 1 < argc;
        if (arg == "--sound")
            options->sound = true;
        else if (arg == "--t0")
            options->t0FromChild = true;
        else if (arg == "--close-after-map")
            options->closeAfterMap = true;
        else if (arg == "--picture" && hasValue)
        {
            options->picture = true;
            const std::string area = argv[++at];
            options->pictureIsWindow = area == "window";
            if (!options->pictureIsWindow &&
                std::sscanf(area.c_str(), "%d,%d,%d,%d", &options->pictureX, &options->pictureY,
                            &options->pictureWidth, &options->pictureHeight) != 4)
            {
                std::fprintf(stderr, "probe: --picture X,Y,W,H or window\n");
                return false;
            }
        }
        else if (arg == "--cpu-after-sound" && hasValue)
            options->cpuAfterSound = std::atof(argv[++at]);
        else if (arg == "--cpu-after-map" && hasValue)
            options->cpuAfterMap = std::atof(argv[++at]);
        else if (arg == "--smaps" && hasValue)
            options->smapsTo = argv[++at];
        else
        {
            std::fprintf(stderr, "probe: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    options->program.assign(argv + std::min(at + 1, argc), argv + argc);
    if (options->program.empty())
    {
        std::fprintf(stderr, "usage: probe [options] -- program args...\n");
        return false;
    }
    return true;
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
    // After the command name come fields 3 (state) onwards; utime and stime
    // are fields 14 and 15.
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

// The process `pid` and all it started that still runs: a player's decoder
// server and decoders count as the player.
std::vector<pid_t> ProcessTree(pid_t pid)
{
    std::vector<pid_t> tree{pid};
    std::vector<std::pair<pid_t, pid_t>> parents; // (process, parent)
    if (DIR* proc = opendir("/proc"))
    {
        while (dirent* entry = readdir(proc))
        {
            const pid_t each = static_cast<pid_t>(std::atoi(entry->d_name));
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (each <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos)
            {
                continue;
            }
            std::istringstream rest(line.substr(line.rfind(')') + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents.emplace_back(each, parent);
        }
        closedir(proc);
    }
    for (size_t at = 0; at < tree.size(); ++at)
    {
        for (const auto& [each, parent] : parents)
        {
            if (parent == tree[at])
            {
                tree.push_back(each);
            }
        }
    }
    return tree;
}

double TreeCpuSeconds(pid_t pid)
{
    double seconds = 0;
    for (pid_t each : ProcessTree(pid))
    {
        const double cpu = CpuSeconds(each);
        seconds += std::isnan(cpu) ? 0 : cpu;
    }
    return seconds;
}

// The proportional set size of the tree (each shared page counted once
// over the processes that share it), in KiB.
long TreePssKib(pid_t pid)
{
    long kib = 0;
    for (pid_t each : ProcessTree(pid))
    {
        std::ifstream rollup("/proc/" + std::to_string(each) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
        {
            if (line.compare(0, 4, "Pss:") == 0)
            {
                kib += std::atol(line.c_str() + 4);
                break;
            }
        }
    }
    return kib;
}

// The program's first top-level window, once it is mapped. A window manager
// maps a frame of its own around it, so a map on the root only says that
// it is time to look for the program's window (by its process).
void ReadMaps(Display* display, Run* run)
{
    // GNOME's mutter tells no one of its windows: mapped is when the
    // screen first shows one.
    if (InMutterSession())
    {
        if (std::isnan(run->mapped) && MutterShowsAWindow())
        {
            run->mapped = MonotonicSeconds();
        }
        return;
    }
    while (XPending(display))
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display) &&
            !event.xmap.override_redirect)
        {
            run->rootMapped = MonotonicSeconds();
        }
    }
    // Looked for up to a second after each map: programs that do not name
    // their process on their windows are not searched for all the run.
    if (std::isnan(run->mapped) && MonotonicSeconds() < run->rootMapped + 1)
    {
        // Not a dialog: the programs that open a file show the chooser
        // right after their window.
        for (const TopLevel& window : ViewableTopLevels(run->child.pid))
        {
            Window owner;
            if (std::isnan(run->mapped) && !XGetTransientForHint(display, window.id, &owner))
            {
                run->mapped = MonotonicSeconds();
                run->window = window.id;
            }
        }
    }
}

// The window the picture is looked for in, where it is now: the program's
// own, else (for programs that do not name their process on it) the first
// new managed window that is not a dialog.
TopLevel PictureWindow(Display* display, const Run& run)
{
    for (const TopLevel& window : ViewableTopLevels(run.window ? run.child.pid : 0))
    {
        if (run.window && window.id == run.window)
        {
            return window;
        }
        Window owner;
        if (!run.window && !run.before.count(window.id) &&
            !XGetTransientForHint(display, window.id, &owner))
        {
            return window;
        }
    }
    return {};
}

// Whether the bench video's first picture shows: its test bars, of which the
// yellow, cyan and magenta ones stand out from anything else a window shows
// before it (black, grey, the panel's colours), at any size.
bool ShowsBars(const Options& options, const TopLevel& window)
{
    if (!window.id)
    {
        return false;
    }
    int x = window.x + options.pictureX, y = window.y + options.pictureY;
    int width = options.pictureWidth, height = options.pictureHeight;
    if (options.pictureIsWindow)
    {
        x = window.x, y = window.y, width = window.width, height = window.height;
    }
    bool yellow = false, cyan = false, magenta = false;
    for (const unsigned long pixel : Grab(x, y, width, height))
    {
        const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        yellow = yellow || (r > 160 && g > 160 && b < 90);
        cyan = cyan || (r < 90 && g > 160 && b > 160);
        magenta = magenta || (r > 160 && g < 90 && b > 160);
    }
    return yellow && cyan && magenta;
}

// The program's "T0 <ns>" line, and the "MARK <name> <ns>" lines after it:
// moments on the way to the sound it names itself.
void ReadChildOutput(Run* run)
{
    char buffer[512];
    const ssize_t n = read(run->child.out, buffer, sizeof buffer);
    if (n <= 0)
    {
        close(run->child.out);
        run->child.out = -1; // poll ignores negative descriptors
        return;
    }
    run->childText.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = run->childText.find('\n')) != std::string::npos)
    {
        std::istringstream line(run->childText.substr(0, end));
        run->childText.erase(0, end + 1);
        std::string word, name;
        double ns = NAN;
        line >> word;
        if (word == "T0" && (line >> ns) && std::isnan(run->t0))
        {
            run->t0 = ns / 1e9;
        }
        else if (word == "MARK" && (line >> name >> ns) && !std::isnan(run->t0))
        {
            run->marks.emplace_back(name, ns / 1e9);
        }
    }
}

// The CPU window opens at the first sound, or a second after the map so
// that the window has settled; at its end the figures are taken.
void FollowCpuWindow(const Options& options, Run* run)
{
    if (options.CpuWindow() <= 0)
    {
        return;
    }
    const double now = MonotonicSeconds();
    if (std::isnan(run->cpuStart))
    {
        const double from = options.cpuAfterSound > 0 ? run->heard : run->mapped + 1.0;
        if (!std::isnan(from) && now >= from)
        {
            run->cpuFrom = now;
            run->cpuStart = TreeCpuSeconds(run->child.pid);
        }
    }
    else if (std::isnan(run->cpuSeconds) && now >= run->cpuFrom + options.CpuWindow())
    {
        run->cpuSeconds = TreeCpuSeconds(run->child.pid) - run->cpuStart;
        if (!options.smapsTo.empty())
        {
            std::ofstream(options.smapsTo)
                << std::ifstream("/proc/" + std::to_string(run->child.pid) + "/smaps").rdbuf();
        }
    }
}

bool Complete(const Options& options, const Run& run)
{
    const bool cpuDone = options.CpuWindow() <= 0 || !std::isnan(run.cpuSeconds);
    const bool soundDone = !options.sound || !std::isnan(run.heard);
    const bool mapDone = !options.closeAfterMap || !std::isnan(run.mapped);
    const bool pictureDone = !options.picture || !std::isnan(run.pictured);
    return cpuDone && soundDone && mapDone && pictureDone;
}

// Follows the program until every figure asked for is in (true), it ends
// early, or a minute has passed.
bool Follow(const Options& options, Display* display, AudioTap* tap, Run* run)
{
    const double deadline = run->started + 60;
    while (MonotonicSeconds() < deadline)
    {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {run->child.out, POLLIN, 0}};
        poll(fds, 2, 10);
        ReadMaps(display, run);
        if (fds[1].revents & (POLLIN | POLLHUP))
        {
            const bool hadT0 = !std::isnan(run->t0);
            ReadChildOutput(run);
            // Sound counts from T0 on: a file the program played before
            // (the first of two) is not it.
            if (tap && !hadT0 && !std::isnan(run->t0))
            {
                tap->WatchFor(kLoud);
            }
        }
        if (tap && !std::isnan(run->t0) && std::isnan(run->heard))
        {
            run->heard = tap->LoudAt();
        }
        if (options.picture && !std::isnan(run->t0) && std::isnan(run->pictured) &&
            ShowsBars(options, PictureWindow(display, *run)))
        {
            run->pictured = MonotonicSeconds();
        }
        FollowCpuWindow(options, run);
        // Every tenth of a second: reading a large process's page tables
        // costs a little.
        if (MonotonicSeconds() >= run->pssSampled + 0.1)
        {
            run->pssSampled = MonotonicSeconds();
            run->peakPssKib = std::max(run->peakPssKib, TreePssKib(run->child.pid));
        }
        if (Complete(options, *run))
        {
            return true;
        }
        int status;
        if (HasEnded(run->child.pid, &status))
        {
            std::fprintf(stderr, "probe: %s ended early\n", options.program[0].c_str());
            run->child.pid = -1;
            return false;
        }
    }
    std::fprintf(stderr, "probe: timed out;%s%s%s%s\n", std::isnan(run->t0) ? " no T0" : "",
                 options.sound && std::isnan(run->heard) ? " no sound" : "",
                 options.picture && std::isnan(run->pictured) ? " no picture" : "",
                 std::isnan(run->mapped) ? " no window" : "");
    return false;
}

// Asks the program to close as a window manager's close box would, and ends
// it when it does not go within 5 s; returns what the kernel counted.
rusage Close(Run* run)
{
    rusage usage{};
    if (run->child.pid < 0)
    {
        return usage;
    }
    if (run->window)
    {
        SendDeleteWindow(run->window);
    }
    const double closeBy = MonotonicSeconds() + (run->window ? 5 : 0);
    int status;
    while (wait4(run->child.pid, &status, WNOHANG, &usage) == 0)
    {
        if (MonotonicSeconds() > closeBy)
        {
            kill(run->child.pid, SIGKILL);
            wait4(run->child.pid, &status, 0, &usage);
            break;
        }
        usleep(10000);
    }
    return usage;
}

void Report(const Run& run, const rusage& usage)
{
    if (!std::isnan(run.mapped))
        std::printf("startup_ms %.1f\n", (run.mapped - run.started) * 1000);
    if (!std::isnan(run.heard))
    {
        std::printf("sound_ms %.1f\n", (run.heard - run.t0) * 1000);
        std::printf("sound_from_start_ms %.1f\n", (run.heard - run.started) * 1000);
    }
    if (!std::isnan(run.pictured))
    {
        std::printf("picture_ms %.1f\n", (run.pictured - run.t0) * 1000);
        std::printf("picture_from_start_ms %.1f\n", (run.pictured - run.started) * 1000);
    }
    for (const auto& [name, at] : run.marks)
        std::printf("%s_ms %.1f\n", name.c_str(), (at - run.t0) * 1000);
    if (!std::isnan(run.cpuSeconds))
        std::printf("cpu_s %.3f\n", run.cpuSeconds);
    std::printf("peak_kib %ld\n", usage.ru_maxrss);
    std::printf("peak_pss_kib %ld\n", run.peakPssKib);
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options))
    {
        return 2;
    }
    // In the kit's GNOME session the programs have no X display; the
    // screen is the kit's.
    Display* display =
        XOpenDisplay(InMutterSession() ? std::getenv("WXVELMORA_MUTTER_X") : nullptr);
    if (!display)
    {
        std::fprintf(stderr, "probe: no X display\n");
        return 1;
    }
    // Windows come and go under the probe's feet (a program closes its
    // splash or its chooser): a request about one that is gone fails, and
    // is not the end of the run.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // The recorder runs (and delivers the sink's silence) before the program
    // starts, so that its own start-up is not measured.
    std::unique_ptr<AudioTap> tap;
    if (options.sound)
    {
        tap = std::make_unique<AudioTap>(5);
        const double by = MonotonicSeconds() + 10;
        while (tap->Running() && tap->Samples() == 0 && MonotonicSeconds() < by)
        {
            usleep(1000);
        }
        if (tap->Samples() == 0)
        {
            std::fprintf(stderr, "probe: cannot record the tap\n");
            return 1;
        }
        tap->WatchFor(kLoud);
    }

    Run run;
    if (options.picture)
    {
        for (const TopLevel& window : ViewableTopLevels(0))
        {
            run.before.insert(window.id);
        }
    }
    // The window of the run before goes from mutter's screen only after
    // its closing is drawn.
    for (const double by = MonotonicSeconds() + 5; InMutterSession() && MutterShowsAWindow();)
    {
        if (MonotonicSeconds() > by)
        {
            std::fprintf(stderr, "probe: a window stays on the screen before the run\n");
            return 1;
        }
        usleep(5000);
    }
    run.started = MonotonicSeconds();
    run.child = StartProcess(options.program, "/dev/null", true);
    if (run.child.pid < 0)
    {
        return 1;
    }
    if (!options.t0FromChild)
    {
        run.t0 = run.started;
    }
    const bool complete = Follow(options, display, tap.get(), &run);
    const rusage usage = Close(&run);
    if (!complete)
    {
        return 1;
    }
    Report(run, usage);
    return 0;
}
