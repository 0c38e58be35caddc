// What the window system itself knows about the top-level windows on the
// screen, independent of the toolkit's own bookkeeping: the X server's view
// on Linux (screen_windows_x11.cpp), the Win32 window manager's on Windows
// (screen_windows_win32.cpp).
#pragma once

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

struct TopLevel
{
    unsigned long id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0; // client area, in screen coordinates
    bool fixedSize = false;                  // the size hints forbid resizing
    int titleBarHeight = 0; // above the client area, where the program draws its own
};

// The mapped top-level windows owned by process `pid`. On X, 0 stands for
// every window the window manager manages, whoever owns it: not every
// program names its process on its windows (GStreamer's own video window
// does not).
std::vector<TopLevel> ViewableTopLevels(pid_t pid);
// Whether process `pid` shows a window titled `title` now, and which.
inline bool FindTopLevel(pid_t pid, const std::string& title, TopLevel* found = nullptr)
{
    for (const TopLevel& window : ViewableTopLevels(pid))
    {
        if (window.title == title)
        {
            if (found)
            {
                *found = window;
            }
            return true;
        }
    }
    return false;
}
// The pixels the screen shows in a rectangle of it, row by row; empty when
// it cannot be read.
std::vector<unsigned long> Grab(int x, int y, int width, int height);
// Number of different colours the screen shows in a rectangle of it.
inline int DistinctColours(int x, int y, int width, int height)
{
    const std::vector<unsigned long> pixels = Grab(x, y, width, height);
    return static_cast<int>(std::set<unsigned long>(pixels.begin(), pixels.end()).size());
}
// Asks a window to close the way a window manager's close box does.
void SendDeleteWindow(unsigned long window);

#ifndef _WIN32
// A window's property as a list of atom names, or of numbers.
std::vector<std::string> AtomsOf(unsigned long window, const char* property);
std::vector<long> CardinalsOf(unsigned long window, const char* property);
// Asks the window manager to close a window (_NET_CLOSE_WINDOW), as its
// close box does.
void AskManagerToClose(unsigned long window);
#endif
