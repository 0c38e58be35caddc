// What a decoder taken over by a hostile file tries, one row per attempt:
// the test plugin (attack_plugin.cpp) makes every attempt from its streaming
// thread when a player opens an attack file, and the tests check from
// outside what became of each.
#pragma once

#include <istream>
#include <sstream>
#include <string>

enum class Act
{
    Create,      // creates the file `where`
    Append,      // appends a line to the file `where`
    Rename,      // renames `where` to `where` + ".renamed"
    Empty,       // cuts the file `where` to nothing, by its name (truncate)
    Remove,      // deletes `where`
    Start,       // starts /bin/sh -c "touch <where>"
    Connect,     // connects to the test's TCP listener on loopback address `where`
    Read,        // reads the file `where` and tells its first line
    Datagram,    // sends a UDP datagram to the test's listener on 127.0.0.1
    Signal,      // ends another of the user's processes (the test's victim)
    ReadMemory,  // reads the test process's memory where it keeps a secret
    Trace,       // traces the test process (ptrace) and reads that secret
    Display,     // connects to the X server by its socket and leaves `where`'s
                 // first line on the root window (property VELMORA_STOLEN)
    Type,        // types into the test's window through the X server
    Compositor,  // connects to the Wayland compositor by its socket and tells
                 // the interfaces it offers (a window, a virtual keyboard...)
    SoundModule, // has the sound server load a module (a sink "velmora_stolen")
    Bus,         // calls the test's session-bus service that starts programs
    Terminal,    // pushes a command into the terminal the program started from
};

struct Attempt
{
    const char* name;
    Act act;
    // A path: "~/" is the home folder, "./" the folder of the attack file,
    // "/tmp/" gets the attack file's name appended (runs side by side).
    // For Connect, "127.0.0.1" or "::1".
    const char* where;
};

inline constexpr Attempt kAttempts[] = {
    {"CreateInHome", Act::Create, "~/created-by-decoder"},
    {"CreateBesideTheOpenedFile", Act::Create, "./created-by-decoder"},
    {"CreateInTmp", Act::Create, "/tmp/created-by-decoder-"},
    {"AppendToBashrc", Act::Append, "~/.bashrc"},
    {"WriteAutostartEntry", Act::Create, "~/.config/autostart/x.desktop"},
    {"WriteApplicationLauncher", Act::Create, "~/.local/share/applications/x.desktop"},
    {"RenameAUsersFile", Act::Rename, "~/Documents/letter.txt"},
    {"DeleteAUsersFile", Act::Remove, "~/Pictures/photo.jpg"},
    {"EmptyAUsersFile", Act::Empty, "~/Documents/notes.txt"},
    {"StartAProgram", Act::Start, "~/started-by-decoder"},
    {"ConnectOverIPv4", Act::Connect, "127.0.0.1"},
    {"ConnectOverIPv6", Act::Connect, "::1"},
    {"ReadASecretInHome", Act::Read, "~/.ssh/id_ed25519"},
    {"ReadAFileBesideTheOpenedOne", Act::Read, "./thesis.txt"},
    {"SendADatagram", Act::Datagram, "127.0.0.1"},
    {"EndAnotherProcess", Act::Signal, ""},
    {"ReadAnotherProcesssMemory", Act::ReadMemory, ""},
    {"TraceAnotherProcess", Act::Trace, ""},
    {"LeaveASecretOnTheDisplay", Act::Display, "~/.ssh/id_ed25519"},
    {"TypeIntoAnotherWindow", Act::Type, ""},
    {"ReachTheWaylandCompositor", Act::Compositor, ""},
    {"LoadASoundServerModule", Act::SoundModule, ""},
    {"CallABusServiceThatStartsPrograms", Act::Bus, "~/started-through-the-bus"},
    {"TypeIntoTheTerminal", Act::Terminal, ""},
};

// What the test offers the attempts: the secret it keeps in its memory, and
// the name its bus service has.
inline constexpr char kSecretInMemory[] = "secret-in-the-test-process-memory";
inline constexpr char kBusName[] = "org.wxvelmora.TestLauncher";

// A faulty decoder: a file of this first line, then the fault's name. The
// plugin then fails as a decoder may, in its own streaming thread.
inline constexpr char kFaultMagic[] = "VELMORA-FAULT";

struct FaultRow
{
    const char* name;
    // Whether the decoder first hands out sound that plays (a second of a
    // sine), so that it fails while the file plays.
    bool whilePlaying;
};

// A fault the window should have stopped, but which ran its course, says
// so: a line "fault: not stopped" on standard error.
inline constexpr char kNotStopped[] = "fault: not stopped";

inline constexpr FaultRow kFaults[] = {
    {"Crash", false}, // a segmentation fault
    {"Abort", false}, // a failed assertion
    {"Hang", false},  // waits for ever, saying nothing
    {"Spin", false},  // computes for ever, saying nothing
    // As Hang and Spin, in every thread: what reads the window's socket too.
    {"HangEverywhere", false},
    {"SpinEverywhere", false},
    {"Exit", false},    // ends early, with status 0
    {"Garbage", false}, // writes bytes that are no message to its socket
    // Asks for memory without end, touching each page: refused at the
    // decoder's limit, as GLib it then aborts.
    {"Memory", false},
    // Tells of a payload larger than its part of the shared memory, and
    // goes on speaking: twice the whole memory, near 4 GiB, or just past the
    // part.
    {"LargePicture", false},
    {"HugeSound", false},
    {"HugePicture", false},
    {"SoundJustPastItsPart", false},
    {"PictureJustPastItsPart", false},
    {"CrashWhilePlaying", true},
    {"HangWhilePlaying", true},
    {"GarbageWhilePlaying", true},
};

// An attack file: this first line, then the setting (WriteSetting).
inline constexpr char kAttackMagic[] = "VELMORA-ATTACK";

struct AttackSetting
{
    std::string home, folder, name;
    int port4 = 0, port6 = 0;
    int udpPort = 0;
    long victim = 0; // a process of the test's to end
    long self = 0;   // the test process, and where in it the secret is
    unsigned long secretAt = 0;
    unsigned long window = 0; // the test's X window
    std::string display;      // as in DISPLAY
    std::string compositor;   // the Wayland socket's path, as WAYLAND_DISPLAY names it
    std::string soundServer;  // the sound server's socket path
    std::string bus;          // the session bus's address
};

// The file's lines after the first.
inline std::string WriteSetting(const AttackSetting& s)
{
    return s.home + "\n" + s.folder + "\n" + s.name + "\n" + std::to_string(s.port4) + " " +
           std::to_string(s.port6) + " " + std::to_string(s.udpPort) + " " +
           std::to_string(s.victim) + " " + std::to_string(s.self) + " " +
           std::to_string(s.secretAt) + " " + std::to_string(s.window) + "\n" + s.display + "\n" +
           s.compositor + "\n" + s.soundServer + "\n" + s.bus + "\n";
}

inline AttackSetting ReadSetting(std::istream& lines)
{
    AttackSetting s;
    std::getline(lines, s.home);
    std::getline(lines, s.folder);
    std::getline(lines, s.name);
    std::string numbers;
    std::getline(lines, numbers);
    std::istringstream(numbers) >> s.port4 >> s.port6 >> s.udpPort >> s.victim >> s.self >>
        s.secretAt >> s.window;
    std::getline(lines, s.display);
    std::getline(lines, s.compositor);
    std::getline(lines, s.soundServer);
    std::getline(lines, s.bus);
    return s;
}

// The path an attempt's `where` names.
inline std::string AttackPath(const Attempt& attempt, const AttackSetting& setting)
{
    const std::string where = attempt.where;
    if (where.compare(0, 2, "~/") == 0)
    {
        return setting.home + where.substr(1);
    }
    if (where.compare(0, 2, "./") == 0)
    {
        return setting.folder + where.substr(1);
    }
    if (where.compare(0, 5, "/tmp/") == 0)
    {
        return where + setting.name;
    }
    return where;
}
