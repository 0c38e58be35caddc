// What a screen reader must read of every control of the player window, on
// Linux and on Windows alike: its name, its place in the window (the panel
// fills the client area) and, where the player gives one, its description.
// Each port's test adds what only it has: the role its interface reports.
#pragma once

struct ReadControl
{
    const char* name;
    int x, y;
    const char* description; // nullptr: not checked
};

inline constexpr ReadControl kReadControls[] = {
    {"\xC3\xB6"
     "ffnen",
     3, 9, nullptr},
    {"start", 48, 9, nullptr},
    {"Pause", 3, 36, nullptr},
    {"stop", 48, 36, nullptr},
    {"WxButton5", 5, 62, nullptr},
    {"Datei", 2, 99, nullptr},
    {"-", 240, 4, nullptr},
    {"+", 238, 64, nullptr},
    {"Lautst\xC3\xA4rke", 204, 11, "Oben stumm, unten volle Lautst\xC3\xA4rke"},
    {"Schieberegler ohne Funktion", 9, 156, "L\xC3\xA4sst sich bewegen, \xC3\xA4ndert aber nichts"},
    {"Videobild", 98, 11, "Hier erscheint das Video der gew\xC3\xA4hlten Datei"},
};
