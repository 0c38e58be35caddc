#include "program_window.h"
#include "screen_windows_mutter.h"
#include "screen_windows_sway.h"
#include "event_loop.h"
#include "failure.h"
#include "input.h"
#include "listening.h"

#include <wx/clipbrd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

bool FindWindow(pid_t pid, const std::string& title, TopLevel& found)
{
    if (!WaitFor([&] { return FindTopLevel(pid, title, &found); }, 10000,
                 "a window \"" + title + "\""))
    {
        return false;
    }
    // A compositor may move a window once it is mapped (sway centres it, and
    // again once it has added its title bar): the window is taken where it
    // has been drawn for 300 ms.
    TopLevel last = found;
    auto since = std::chrono::steady_clock::now();
    return WaitFor(
        [&]
        {
            if (!FindTopLevel(pid, title, &found))
            {
                return false;
            }
            const bool stayed = found.x == last.x && found.y == last.y &&
                                found.width == last.width && found.height == last.height &&
                                DistinctColours(found.x, found.y, found.width, found.height) > 20;
            if (!stayed)
            {
                since = std::chrono::steady_clock::now();
            }
            last = found;
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
        },
        10000, "the window \"" + title + "\" to be drawn in its place");
}

int PlayerScale(const TopLevel& player)
{
    return player.width >= 2 * 305 ? 2 : 1;
}

namespace
{
// Waits for `chooser` to be drawn and puts the pointer over it, so that it
// gets the keys.
bool PointAtChooser(const TopLevel& chooser)
{
    if (!WaitFor(
            [&]
            { return DistinctColours(chooser.x, chooser.y, chooser.width, chooser.height) > 20; },
            10000, "the chooser to be drawn"))
    {
        return false;
    }
    MovePointerTo(chooser.x + chooser.width / 2, chooser.y + 2);
    return true;
}

// Presses a key until the chooser shows that it took it: a key pressed
// before GTK took the pointer's arrival as focus is lost, and nothing
// changes on screen then. Said as a failure after `attempts`, if `report`.
bool PressUntilShown(const TopLevel& chooser, int keycode, int modifiers, int attempts = 10,
                     bool report = true)
{
    const auto shown = [&] { return Grab(chooser.x, chooser.y, chooser.width, chooser.height); };
    const std::vector<unsigned long> before = shown();
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        TypeKey(keycode, modifiers);
        if (WaitFor([&] { return shown() != before; }, 1000))
        {
            return true;
        }
    }
    if (report)
    {
        ReportFailure("the chooser took no key " + std::to_string(keycode));
    }
    return false;
}

// Selects the chooser's last row. Where GTK selected it already (the file
// chosen last, as GTK 3.24.52 does), End changes nothing on screen; Home,
// then End, do.
bool SelectTheLastRow(const TopLevel& chooser)
{
    return PressUntilShown(chooser, WXK_END, 0, 3, false) ||
           (PressUntilShown(chooser, WXK_HOME, 0) && PressUntilShown(chooser, WXK_END, 0));
}

// Waits until `chooser` has shown the same picture for half a second: GTK
// reads the folder after the chooser is drawn, and a row key pressed before
// it has read all of it goes to a row that is not the last yet. Which row is
// selected at the start is not waited for: under load GTK at times selects
// the first row instead of the file chosen last.
bool Settle(const TopLevel& chooser)
{
    const auto shown = [&] { return Grab(chooser.x, chooser.y, chooser.width, chooser.height); };
    std::vector<unsigned long> last = shown();
    auto changed = std::chrono::steady_clock::now();
    return WaitFor(
        [&]
        {
            std::vector<unsigned long> now = shown();
            if (now != last)
            {
                last = std::move(now);
                changed = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - changed >= std::chrono::milliseconds(500);
        },
        10000, "the chooser to settle");
}

// Presses Enter until the chooser of process `pid` is gone.
bool ConfirmWithEnter(pid_t pid)
{
    const auto chooserGone = [&] { return !FindTopLevel(pid, "Choose a file"); };
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        TypeKey(WXK_RETURN);
        if (WaitFor(chooserGone, 1000))
        {
            return true;
        }
    }
    ReportFailure("the chooser did not close on Enter");
    return false;
}

// Clicks "öffnen" in the player window `player` of process `pid`;
// the chooser it shows, once it is on screen.
bool ClickOpen(pid_t pid, const TopLevel& player, TopLevel& chooser)
{
    // "öffnen" is at (3, 9), 41 x 24, in the client area.
    const int scale = PlayerScale(player);
    MovePointerTo(player.x + (3 + 20) * scale, player.y + (9 + 12) * scale);
    ClickPointer();
    return FindWindow(pid, "Choose a file", chooser) && PointAtChooser(chooser);
}
} // namespace

bool PasteAndConfirm(pid_t pid, const TopLevel& chooser, const std::string& path)
{
    if (InSwaySession() || InMutterSession())
    {
        // A Wayland clipboard takes only what a focused window offers, and
        // the test has none: the location bar is opened and the path typed
        // there in one go, key by key without a pause.
        if (!PointAtChooser(chooser) || !PressUntilShown(chooser, 'l', wxMOD_CONTROL))
        {
            return false;
        }
        TypeOnTheSessionKeyboard("type " + path);
        return ConfirmWithEnter(pid);
    }
    // The path is pasted (Ctrl+V opens the location bar with it): typed key
    // by key, it races the chooser's completion.
    if (!wxTheClipboard->Open())
    {
        return false;
    }
    wxTheClipboard->SetData(new wxTextDataObject(path));
    wxTheClipboard->Close();
    // The pasted text arrives a moment after the bar opens; Enter before it
    // does nothing (with no row selected), and is pressed again.
    return PointAtChooser(chooser) && PressUntilShown(chooser, 'v', wxMOD_CONTROL) &&
           ConfirmWithEnter(pid);
}

bool OpenInPlayer(pid_t pid, const TopLevel& player, const std::string& path)
{
    TopLevel chooser;
    return ClickOpen(pid, player, chooser) && PasteAndConfirm(pid, chooser, path);
}

bool OpenTheLastFileInPlayer(pid_t pid, const TopLevel& player)
{
    TopLevel chooser;
    return ClickOpen(pid, player, chooser) && Settle(chooser) && SelectTheLastRow(chooser) &&
           ConfirmWithEnter(pid);
}

void TurnPlayerUpFull(const TopLevel& player)
{
    // The volume slider is at (204, 11), 31 x 79: a click takes the focus.
    const int scale = PlayerScale(player);
    MovePointerTo(player.x + (204 + 15) * scale, player.y + (11 + 40) * scale);
    ClickPointer();
    TypeKey(WXK_END);
}

double HearPlayerAtFullVolume(pid_t pid, const TopLevel& player, const AudioTap& tap)
{
    bool loud = false;
    for (int attempt = 0; attempt < 3 && !loud; ++attempt)
    {
        TopLevel chooser;
        if (FindTopLevel(pid, "Choose a file", &chooser))
        {
            MovePointerTo(chooser.x + chooser.width / 2, chooser.y + 2);
            TypeKey(WXK_ESCAPE);
            (void)WaitFor([&] { return !FindTopLevel(pid, "Choose a file"); }, 3000);
        }
        TurnPlayerUpFull(player);
        loud = WaitFor([&] { return PeakSoon(tap, 0, 200) > 0.5; }, 4000);
    }
    if (!loud)
    {
        ReportFailure("the player was never heard at full volume");
    }
    return LevelSoon(tap);
}

int CloseAndWaitForExit(pid_t pid, const TopLevel& player)
{
    // A person clicks the close box where they see the window: on mutter
    // where the test found it. Where the kit last saw a window of that title
    // alone, the click missed the close box while a video played.
    if (InMutterSession())
    {
        MutterClose(player);
    }
    else
    {
        SendDeleteWindow(player.id);
    }
    return WaitForExit(pid, 10000, "the player to end after its window was closed");
}
