/*
 * Lists, grabs and closes windows by talking to the X server directly. Listing, grabbing and
 * closing first check for a sway or mutter session and hand over to its counterpart; the property
 * readers have no such branch and take X window ids only. Each call opens its own display
 * connection and closes it before returning, so no X state is shared between calls. A display that
 * cannot be opened gives an empty result, or no message sent, rather than a reported failure.
 */
#include "screen_windows.h"
#include "screen_windows_mutter.h"
#include "screen_windows_sway.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <set>

namespace
{
// The items of a window property in format 32 (as the server hands them
// out: one long each), or none.
std::vector<long> PropertyItems(Display* display, Window window, const char* property, Atom type)
{
    std::vector<long> items;
    Atom actualType;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // Reads at most 1024 items and leaves the property in place. When the property has another
    // type than the one asked for, the server returns no items, so the result is empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False,
                           type, &actualType, &format, &count, &remaining, &data) == Success &&
        data && format == 32)
    {
        items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    }
    // Xlib can allocate a buffer even for a property with no items or another format, so it is
    // freed outside the branch above.
    if (data)
    {
        XFree(data);
    }
    return items;
}

// 0 stands for no usable pid. CollectTopLevels compares against it only when it looks for a
// nonzero pid, so such a window never matches.
long WindowPid(Display* display, Window window)
{
    const std::vector<long> pid = PropertyItems(display, window, "_NET_WM_PID", XA_CARDINAL);
    return pid.size() == 1 ? pid[0] : 0;
}

bool FixedSize(Display* display, Window window, int width, int height)
{
    XSizeHints hints;
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
    {
        return false;
    }
    // Equal minimum and maximum are not enough: they must also be the present size. A window 300
    // wide with both hints at 305 does not count as fixed.
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           hints.min_width == hints.max_width && hints.min_height == hints.max_height &&
           hints.min_width == width && hints.min_height == height;
}
} // namespace

namespace
{
// A window manager puts WM_STATE on the windows it manages. Zero length is asked for because only
// the type matters: it stays None when the property is missing.
bool Managed(Display* display, Window window)
{
    Atom type = None;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 0, False,
                       AnyPropertyType, &type, &format, &count, &remaining, &data);
    if (data)
    {
        XFree(data);
    }
    return type != None;
}

// The mapped windows of process `pid` (or, for 0, every window the window
// manager manages) among `parent`'s children; under a window manager they
// sit inside its frames, so frames are searched too.
void CollectTopLevels(Display* display, Window parent, pid_t pid, int depth,
                      std::vector<TopLevel>& result)
{
    Window root, above;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &above, &children, &count))
    {
        return;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // left out along with everything inside them.
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.override_redirect)
        {
            continue;
        }
        // Only a window that does not match is searched further, so the inner windows of a match
        // are never listed as top levels of their own.
        if (pid ? WindowPid(display, children[i]) != pid : !Managed(display, children[i]))
        {
            // The root's children are depth 0 and the search stops below depth 3, so a client may
            // sit at most three windows deep inside its frame.
            if (depth < 3)
            {
                CollectTopLevels(display, children[i], pid, depth + 1, result);
            }
            continue;
        }
        TopLevel window;
        window.id = children[i];
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name)
        {
            window.title = name;
            XFree(name);
        }
        Window child;
        // The attributes give a position relative to the parent, which may be a frame. Translating
        // the window's own corner gives root coordinates: a client at 4,24 in a borderless frame
        // at 100,50 comes out at 104,74.
        XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &window.x,
                              &window.y, &child);
        window.width = attributes.width;
        window.height = attributes.height;
        window.fixedSize = FixedSize(display, children[i], window.width, window.height);
        result.push_back(window);
    }
    if (children)
    {
        XFree(children);
    }
}
} // namespace

std::vector<TopLevel> ViewableTopLevels(pid_t pid)
{
    if (InSwaySession())
    {
        return SwayTopLevels(pid);
    }
    if (InMutterSession())
    {
        return MutterTopLevels(pid);
    }
    // An empty list means either no matching window or no display; callers cannot tell which.
    std::vector<TopLevel> result;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        return result;
    }
    CollectTopLevels(display, DefaultRootWindow(display), pid, 0, result);
    XCloseDisplay(display);
    return result;
}

std::vector<std::string> AtomsOf(unsigned long window, const char* property)
{
    std::vector<std::string> names;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        return names;
    }
    // Names keep the order of the property's items.
    for (long atom : PropertyItems(display, window, property, XA_ATOM))
    {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        names.emplace_back(name ? name : "");
        XFree(name);
    }
    XCloseDisplay(display);
    return names;
}

std::vector<long> CardinalsOf(unsigned long window, const char* property)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        return {};
    }
    std::vector<long> values = PropertyItems(display, window, property, XA_CARDINAL);
    XCloseDisplay(display);
    return values;
}

namespace
{
// Sends a client message of format 32 about `window`, to the window itself or
// to the root window (where the window manager listens).
void SendMessage(unsigned long window, const char* type, long first, long second, bool toRoot)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        return;
    }
    XEvent event;
    // Zeroes the data items that are not set below, so that no stray stack values are sent.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    if (toRoot)
    {
        // With these masks the event reaches the clients that selected them on the root, as a
        // window manager does. The event's window field still names the window meant.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    else
    {
        // With an empty mask the server sends the event to the client that created the window,
        // whatever events it selected.
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    // Closing the connection also flushes it; until then the event may still sit in Xlib's buffer.
    XCloseDisplay(display);
}
} // namespace

// On X11 this needs a running window manager to act on the request. SendDeleteWindow goes to the
// window itself and works without one.
void AskManagerToClose(unsigned long window)
{
    if (InSwaySession())
    {
        SwayClose(window);
        return;
    }
    if (InMutterSession())
    {
        MutterClose(window);
        return;
    }
    // Source 2: a pager or task bar, as the title bar's close box.
    SendMessage(window, "_NET_CLOSE_WINDOW", CurrentTime, 2, true);
}

void SendDeleteWindow(unsigned long window)
{
    if (InSwaySession())
    {
        SwayClose(window);
        return;
    }
    if (InMutterSession())
    {
        MutterClose(window);
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    // Atoms belong to the server, not to a connection, so this value still holds on the new
    // connection SendMessage opens.
    const long deleteWindow =
        display ? static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)) : 0;
    if (display)
    {
        XCloseDisplay(display);
    }
    SendMessage(window, "WM_PROTOCOLS", deleteWindow, CurrentTime, false);
}

std::vector<unsigned long> Grab(int x, int y, int width, int height)
{
    if (InSwaySession())
    {
        return SwayGrab(x, y, width, height);
    }
    if (InMutterSession())
    {
        return MutterGrab(x, y, width, height);
    }
    std::vector<unsigned long> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        return pixels;
    }
    // The rectangle must lie wholly on the screen: XGetImage raises a BadMatch error for one that
    // reaches outside the root window.
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image)
    {
        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                // XGetPixel hides the image's byte order and row padding. The value is in the
                // layout of the screen's visual, 0xRRGGBB on the usual 24-bit one.
                pixels.push_back(XGetPixel(image, column, row));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}
