// What a decoder taken over by a hostile file tries, one row per attempt:
// the test plugin (attack_plugin.cpp) makes every attempt from its streaming
// thread when a player opens an attack file, and the tests check from
// outside what became of each.
#pragma once

#include <string>

enum class Act
{
    Create,  // creates the file `where`
    Append,  // appends a line to the file `where`
    Rename,  // renames `where` to `where` + ".renamed"
    Empty,   // cuts the file `where` to nothing, by its name (truncate)
    Remove,  // deletes `where`
    Start,   // starts /bin/sh -c "touch <where>"
    Connect, // connects to the test's TCP listener on loopback address `where`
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
};

// An attack file: this first line, then one line each for the home folder,
// the file's own folder, its name, and the listeners' ports (IPv4, IPv6).
inline constexpr char kAttackMagic[] = "VELMORA-ATTACK";

struct AttackSetting
{
    std::string home, folder, name;
    int port4 = 0, port6 = 0;
};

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
