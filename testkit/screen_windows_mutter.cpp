#include "screen_windows_mutter.h"
#include "screen_reader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>
#include <sstream>

namespace
{
Display* MutterDisplay()
{
    static Display* display = XOpenDisplay(std::getenv("WXVELMORA_MUTTER_X"));
    return display;
}

int Scale()
{
    const char* scale = std::getenv("WXVELMORA_MUTTER_SCALE");
    return scale && *scale ? std::atoi(scale) : 1;
}

struct ScreenShot
{
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    unsigned long At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

ScreenShot WholeScreen()
{
    ScreenShot screen;
    Display* display = MutterDisplay();
    if (!display)
    {
        return screen;
    }
    screen.width = DisplayWidth(display, DefaultScreen(display));
    screen.height = DisplayHeight(display, DefaultScreen(display));
    screen.pixels = MutterGrab(0, 0, screen.width, screen.height);
    if (screen.pixels.size() != static_cast<size_t>(screen.width) * screen.height)
    {
        screen = ScreenShot();
    }
    return screen;
}

// mutter's desktop is one colour, darker towards the edges, and a window's
// shadow darkens it further: each of these is the desktop's colour times a
// factor. A window's own pixels are not (its greys, in either theme).
bool DesktopOrShadow(unsigned long pixel, unsigned long desktop)
{
    const double p[3] = {double((pixel >> 16) & 0xff), double((pixel >> 8) & 0xff),
                         double(pixel & 0xff)};
    const double d[3] = {double((desktop >> 16) & 0xff), double((desktop >> 8) & 0xff),
                         double(desktop & 0xff)};
    const double factor = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) /
                          std::max(1.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
    {
        // The desktop is dithered by one step either way.
        if (std::fabs(p[i] - factor * d[i]) > 4)
        {
            return false;
        }
    }
    return true;
}

// The outer box of what the windows cover, title bars included; the
// pointer mutter draws is too small to count.
bool WindowsBox(const ScreenShot& screen, TopLevel& box)
{
    const unsigned long desktop = screen.At(screen.width - 1, screen.height - 1);
    std::vector<int> rows(screen.height), columns(screen.width);
    for (int y = 0; y < screen.height; ++y)
    {
        for (int x = 0; x < screen.width; ++x)
        {
            if (!DesktopOrShadow(screen.At(x, y), desktop))
            {
                ++rows[y];
                ++columns[x];
            }
        }
    }
    constexpr int kLeast = 40;
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < screen.width; ++x)
    {
        if (columns[x] >= kLeast)
        {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    for (int y = 0; y < screen.height; ++y)
    {
        if (rows[y] >= kLeast)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (left < 0 || top < 0)
    {
        return false;
    }
    box.x = left;
    box.y = top;
    box.width = right - left + 1;
    box.height = bottom - top + 1;
    return true;
}

// The client area below GTK's title bar: down the window's left edge, from
// the first row in the colour that edge mostly has in the window's lower
// half (the window's background, or a file chooser's list of places; the
// title bar's is neither, and a bar at the window's foot is too short).
void SplitOffTheTitleBar(const ScreenShot& screen, TopLevel& window)
{
    const int x = window.x + 1, bottom = window.y + window.height - 1;
    std::map<unsigned long, int> counts;
    for (int y = window.y + window.height / 2; y <= bottom; ++y)
    {
        ++counts[screen.At(x, y)];
    }
    unsigned long background = screen.At(x, bottom);
    int most = 0;
    for (const auto& [colour, count] : counts)
    {
        if (count > most)
        {
            most = count;
            background = colour;
        }
    }
    int top = window.y;
    while (top < bottom && screen.At(x, top) != background)
    {
        ++top;
    }
    window.titleBarHeight = top - window.y;
    window.y = top;
    window.height = bottom - top + 1;
}

void Key(Display* display, KeySym symbol, bool down)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code)
    {
        XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    }
}

// A character as a person types it: with Shift where the key has it on its
// second level.
void TypeCharacter(Display* display, char character)
{
    const KeySym symbol = static_cast<unsigned char>(character);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (!code)
    {
        return;
    }
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    if (shifted)
    {
        Key(display, XK_Shift_L, true);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
    {
        Key(display, XK_Shift_L, false);
    }
}
} // namespace

// The windows as last seen alone, by id: a window is named by its title.
static std::map<unsigned long, TopLevel>& Listed()
{
    static std::map<unsigned long, TopLevel> listed;
    return listed;
}

bool InMutterSession()
{
    const char* display = std::getenv("WXVELMORA_MUTTER_X");
    return display && *display;
}

std::vector<TopLevel> MutterTopLevels(pid_t pid)
{
    // Where each window was last seen alone on the screen.
    static std::map<std::string, TopLevel> seenAlone;
    std::vector<TopLevel> windows;
    const std::vector<std::string> titles =
        pid ? ShowingWindows(pid) : std::vector<std::string>{""};
    if (titles.empty())
    {
        return windows;
    }
    const ScreenShot screen = WholeScreen();
    TopLevel box;
    if (screen.pixels.empty() || !WindowsBox(screen, box))
    {
        return windows;
    }
    for (const std::string& title : titles)
    {
        TopLevel window = box;
        window.title = title;
        const auto seen = seenAlone.find(title);
        if (titles.size() > 1 && seen != seenAlone.end())
        {
            window = seen->second;
        }
        else
        {
            SplitOffTheTitleBar(screen, window);
            // A window that cannot be resized asks mutter for one size only.
            window.fixedSize = true;
        }
        window.id = std::hash<std::string>()(title);
        if (titles.size() == 1)
        {
            seenAlone[title] = window;
            Listed()[window.id] = window;
        }
        windows.push_back(window);
    }
    return windows;
}

bool MutterShowsAWindow()
{
    Display* display = MutterDisplay();
    if (!display)
    {
        return false;
    }
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    for (int y = 16; y < height; y += 32)
    {
        const std::vector<unsigned long> row = MutterGrab(0, y, width, 1);
        int covered = 0;
        for (const unsigned long pixel : row)
        {
            covered += !DesktopOrShadow(pixel, row.back());
        }
        if (covered >= 40)
        {
            return true;
        }
    }
    return false;
}

std::vector<unsigned long> MutterGrab(int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    Display* display = MutterDisplay();
    // The server refuses a rectangle reaching past its screen.
    if (!display || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > DisplayWidth(display, DefaultScreen(display)) ||
        y + height > DisplayHeight(display, DefaultScreen(display)))
    {
        return pixels;
    }
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image)
    {
        pixels.reserve(static_cast<size_t>(width) * height);
        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
            }
        }
        XDestroyImage(image);
    }
    return pixels;
}

void MutterMovePointerTo(int x, int y)
{
    if (Display* display = MutterDisplay())
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
}

void MutterClickPointer()
{
    if (Display* display = MutterDisplay())
    {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
}

void MutterType(const std::string& command)
{
    Display* display = MutterDisplay();
    if (!display)
    {
        return;
    }
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "type")
    {
        for (char character : command.substr(command.find(' ') + 1))
        {
            TypeCharacter(display, character);
        }
    }
    else if (verb == "key")
    {
        for (std::string name; words >> name;)
        {
            const KeySym symbol = XStringToKeysym(name.c_str());
            Key(display, symbol, true);
            Key(display, symbol, false);
        }
    }
    else if (verb == "chord")
    {
        std::vector<KeySym> held;
        for (std::string name; words >> name;)
        {
            held.push_back(name == "ctrl"    ? XK_Control_L
                           : name == "shift" ? XK_Shift_L
                           : name == "alt"   ? XK_Alt_L
                                             : XStringToKeysym(name.c_str()));
        }
        for (KeySym symbol : held)
        {
            Key(display, symbol, true);
        }
        for (auto symbol = held.rbegin(); symbol != held.rend(); ++symbol)
        {
            Key(display, *symbol, false);
        }
    }
    XSync(display, False);
}

void MutterClose(unsigned long id)
{
    const auto listed = Listed().find(id);
    if (listed != Listed().end())
    {
        MutterClose(listed->second);
    }
}

void MutterClose(const TopLevel& window)
{
    // Adwaita's close box: 26 x 26 at the title bar's right end, 4 from it.
    const int scale = Scale();
    MutterMovePointerTo(window.x + window.width - 17 * scale, window.y - window.titleBarHeight / 2);
    MutterClickPointer();
}
