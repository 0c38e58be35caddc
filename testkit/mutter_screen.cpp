// The screen and the seat of a headless mutter, for the kit's GNOME session
// where mutter has no nested mode (Debian testing's mutter 50): the monitor
// is cast through mutter's own screen-cast interface into a window of the
// kit's X server, and what that window is given (XTest's pointer and keys,
// as the kit gives them) goes on to mutter through its remote-desktop
// interface, as a remote desktop client hands on a person's input. What
// the kit reads of the X server is then mutter's screen, as with the nested
// mode.
//   mutter_screen
//       (DISPLAY: the kit's X server, whose screen is the monitor's size;
//       DBUS_SESSION_BUS_ADDRESS: mutter's session bus; PipeWire in
//       XDG_RUNTIME_DIR.) Prints "ready" once the first picture is shown,
//       and runs until it is ended or mutter goes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
Display* display;
Window window;
GC gc;
GDBusConnection* bus;
std::string remoteSession; // the remote-desktop session's object path
std::string stream;        // the screen-cast stream's object path
GstElement* pipeline;
std::mutex latestLock;
GstSample* latest; // the newest picture, not yet drawn
std::condition_variable pictureCame;
unsigned long pictures;         // how many mutter has sent
unsigned long picturesAtMotion; // and how many when the pointer last moved
bool shownOnce;

[[noreturn]] void Fail(const std::string& what, GError* error = nullptr)
{
    std::fprintf(stderr, "mutter_screen: %s%s%s\n", what.c_str(), error ? ": " : "",
                 error ? error->message : "");
    std::exit(1);
}

GVariant* Call(const char* service, const std::string& path, const char* interface,
               const char* method, GVariant* parameters, const GVariantType* reply)
{
    GError* error = nullptr;
    GVariant* result =
        g_dbus_connection_call_sync(bus, service, path.c_str(), interface, method, parameters,
                                    reply, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!result)
    {
        Fail(std::string(interface) + "." + method, error);
    }
    return result;
}

// Input goes on in the order it came; a call that fails ends the seat, so
// that a test sees it rather than input lost without a word.
void Notify(const char* method, GVariant* parameters)
{
    g_variant_unref(Call("org.gnome.Mutter.RemoteDesktop", remoteSession,
                         "org.gnome.Mutter.RemoteDesktop.Session", method, parameters, nullptr));
}

void Draw()
{
    GstSample* sample;
    {
        std::lock_guard<std::mutex> hold(latestLock);
        sample = latest;
        latest = nullptr;
    }
    if (!sample)
    {
        return;
    }
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
    {
        XImage* image = XCreateImage(
            display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
            static_cast<char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
            GST_VIDEO_INFO_HEIGHT(&info), 32, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        XPutImage(display, window, gc, image, 0, 0, 0, 0, GST_VIDEO_INFO_WIDTH(&info),
                  GST_VIDEO_INFO_HEIGHT(&info));
        image->data = nullptr; // the frame's, not the image's
        XDestroyImage(image);
        XSync(display, False);
        gst_video_frame_unmap(&frame);
        if (!shownOnce)
        {
            shownOnce = true;
            // mutter's pointer starts where the X server's is, as the kit
            // sees it: without this, the first click after the start
            // went astray.
            Window root, child;
            int x, y, windowX, windowY;
            unsigned int buttons;
            XQueryPointer(display, window, &root, &child, &x, &y, &windowX, &windowY, &buttons);
            Notify("NotifyPointerMotionAbsolute",
                   g_variant_new("(sdd)", stream.c_str(), double(windowX), double(windowY)));
            // And its keyboard is given a key no window takes (Shift): the
            // first key it is given goes nowhere.
            Notify("NotifyKeyboardKeycode", g_variant_new("(ub)", 42u, TRUE));
            Notify("NotifyKeyboardKeycode", g_variant_new("(ub)", 42u, FALSE));
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    gst_sample_unref(sample);
}

gboolean HandOnInput(gint, GIOCondition, gpointer);

gboolean DrawLatest(gpointer)
{
    Draw();
    // Drawing reads the X connection: input it queued is handed on now.
    HandOnInput(0, G_IO_IN, nullptr);
    return G_SOURCE_REMOVE;
}

// On GStreamer's thread: the main loop draws it.
GstFlowReturn NewSample(GstAppSink* sink, gpointer)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
    {
        return GST_FLOW_EOS;
    }
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> hold(latestLock);
        wasEmpty = !latest;
        if (latest)
        {
            gst_sample_unref(latest);
        }
        latest = sample;
        ++pictures;
    }
    pictureCame.notify_all();
    if (wasEmpty)
    {
        g_idle_add(DrawLatest, nullptr);
    }
    return GST_FLOW_OK;
}

void ShowStream(guint32 node)
{
    GError* error = nullptr;
    pipeline = gst_parse_launch(("pipewiresrc always-copy=true path=" + std::to_string(node) +
                                 " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink "
                                 "sync=false max-buffers=2 drop=true")
                                    .c_str(),
                                &error);
    if (!pipeline)
    {
        Fail("the screen's pipeline", error);
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = NewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

void StreamAdded(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, gpointer)
{
    guint32 node;
    g_variant_get(parameters, "(u)", &node);
    ShowStream(node);
}

// mutter takes in the pointer's moves on a thread of its own and finds the
// window under it as it draws the next picture: a button pressed right
// after a move would go to the window the pointer left. A person's hand
// stops before it clicks; here the click waits for the picture that shows
// the pointer where it went (or half a second, where it did not move).
void WaitUntilThePointerIsShownWhereItWent()
{
    std::unique_lock<std::mutex> hold(latestLock);
    pictureCame.wait_for(hold, std::chrono::milliseconds(500),
                         [] { return pictures > picturesAtMotion; });
    picturesAtMotion = pictures;
}

// evdev's codes of the pointer's buttons (linux/input-event-codes.h).
int EvdevButton(unsigned int button)
{
    switch (button)
    {
    case Button1:
        return 0x110; // BTN_LEFT
    case Button2:
        return 0x112; // BTN_MIDDLE
    case Button3:
        return 0x111; // BTN_RIGHT
    default:
        return 0;
    }
}

gboolean HandOnInput(gint, GIOCondition, gpointer)
{
    while (XPending(display))
    {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type)
        {
        case MotionNotify:
        {
            std::lock_guard<std::mutex> hold(latestLock);
            picturesAtMotion = pictures;
        }
            Notify("NotifyPointerMotionAbsolute",
                   g_variant_new("(sdd)", stream.c_str(), double(event.xmotion.x),
                                 double(event.xmotion.y)));
            break;
        case ButtonPress:
        case ButtonRelease:
            WaitUntilThePointerIsShownWhereItWent();
            if (const int code = EvdevButton(event.xbutton.button))
            {
                Notify("NotifyPointerButton",
                       g_variant_new("(ib)", code, event.type == ButtonPress));
            }
            else if (event.type == ButtonPress &&
                     (event.xbutton.button == Button4 || event.xbutton.button == Button5))
            {
                Notify("NotifyPointerAxisDiscrete",
                       g_variant_new("(ui)", 0u, event.xbutton.button == Button4 ? -1 : 1));
            }
            break;
        case KeyPress:
        case KeyRelease:
            // The X server's key codes are evdev's plus 8, as mutter's
            // keymap takes them.
            Notify("NotifyKeyboardKeycode",
                   g_variant_new("(ub)", event.xkey.keycode - 8, event.type == KeyPress));
            break;
        }
    }
    return G_SOURCE_CONTINUE;
}

gboolean Quit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

void MutterGone(GDBusConnection*, const char*, gpointer loop)
{
    std::fprintf(stderr, "mutter_screen: mutter left the session bus\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}
} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    display = XOpenDisplay(nullptr);
    if (!display)
    {
        Fail("no X server");
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask =
        PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
    window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                      DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window, "mutter");
    XMapRaised(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);

    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
    {
        Fail("the session bus", error);
    }
    GVariant* reply =
        Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
             "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, G_VARIANT_TYPE("(o)"));
    const char* path;
    g_variant_get(reply, "(&o)", &path);
    remoteSession = path;
    g_variant_unref(reply);
    reply =
        Call("org.gnome.Mutter.RemoteDesktop", remoteSession, "org.freedesktop.DBus.Properties",
             "Get", g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"),
             G_VARIANT_TYPE("(v)"));
    GVariant* id;
    g_variant_get(reply, "(v)", &id);
    g_variant_unref(reply);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id", id);
    reply = Call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                 "org.gnome.Mutter.ScreenCast", "CreateSession", g_variant_new("(a{sv})", &options),
                 G_VARIANT_TYPE("(o)"));
    g_variant_get(reply, "(&o)", &path);
    const std::string castSession = path;
    g_variant_unref(reply);

    // The primary monitor, the pointer drawn into it as on a screen.
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "cursor-mode", g_variant_new_uint32(1));
    reply = Call("org.gnome.Mutter.ScreenCast", castSession, "org.gnome.Mutter.ScreenCast.Session",
                 "RecordMonitor", g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"));
    g_variant_get(reply, "(&o)", &path);
    stream = path;
    g_variant_unref(reply);
    g_dbus_connection_signal_subscribe(bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream",
                                       "PipeWireStreamAdded", stream.c_str(), nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, StreamAdded, nullptr, nullptr);
    Notify("Start", nullptr);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(ConnectionNumber(display), G_IO_IN, HandOnInput, nullptr);
    g_unix_signal_add(SIGTERM, Quit, loop);
    g_unix_signal_add(SIGINT, Quit, loop);
    g_bus_watch_name_on_connection(bus, "org.gnome.Mutter.RemoteDesktop",
                                   G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, MutterGone, loop,
                                   nullptr);
    g_main_loop_run(loop);
    if (pipeline)
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    return 0;
}
