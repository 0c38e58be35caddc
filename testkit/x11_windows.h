// What the X server itself knows about the top-level windows on the display,
// independent of the toolkit's own bookkeeping.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct XTopLevel
{
    unsigned long id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0; // in root coordinates
    bool fixedSize = false;                  // the size hints forbid resizing
};

// The mapped top-level windows owned by process `pid`.
std::vector<XTopLevel> ViewableTopLevels(pid_t pid);
// Whether process `pid` shows a window titled `title` now, and which.
bool FindTopLevel(pid_t pid, const std::string& title, XTopLevel* found = nullptr);
// The pixels the X server shows in a rectangle of the screen (root
// coordinates), row by row; empty when it cannot be read.
std::vector<unsigned long> Grab(int x, int y, int width, int height);
// Number of different colours the X server shows in a rectangle of the
// screen (root coordinates).
int DistinctColours(int x, int y, int width, int height);
// A window's property as a list of atom names, or of numbers.
std::vector<std::string> AtomsOf(unsigned long window, const char* property);
std::vector<long> CardinalsOf(unsigned long window, const char* property);
// Asks the window manager to close a window (_NET_CLOSE_WINDOW), as its
// close box does.
void AskManagerToClose(unsigned long window);
// Asks a window to close the way a window manager's close box does.
void SendDeleteWindow(unsigned long window);
