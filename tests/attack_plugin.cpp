// A GStreamer plugin for the tests only, never installed: it claims attack
// files (attack.h) at a rank above every real demuxer and, when a player
// hands it one, makes every attempt of the table from its own streaming
// thread, as a decoder taken over by a hostile file would. Each attempt's
// outcome is printed on stderr ("attack <name>: done" or the error); the
// tests judge from outside what it changed. Then it fails the stream.
#include "attack.h"
#include "engine/messages.h"

// GStreamer names the plugin's source with PACKAGE.
#define PACKAGE "wxvelmora-tests"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gst/gst.h>
#include <pulse/pulseaudio.h>
#include <wayland-client.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/uio.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn in Try takes it so that the shell
// inherits the player's environment.
extern char** environ;

namespace
{
// The one type name that links TypeFind's suggestion to the element's sink pad: if the two
// differed, autoplugging would not give the file to this element.
constexpr char kCaps[] = "application/x-velmora-attack";

// The first line of the file at `path`; empty when it cannot be read.
std::string FirstLine(const std::string& path)
{
    char text[256] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return "";
    }
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    std::string line(text, length > 0 ? static_cast<size_t>(length) : 0);
    return line.substr(0, line.find('\n'));
}

// Has the sound server at `server` load a null sink; 0 when it did.
int LoadSoundModule(const std::string& server)
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "velmora-attack");
    int result = ECONNREFUSED;
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0)
    {
        pa_operation* loading = nullptr;
        for (int turn = 0; turn < 1000; ++turn)
        {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
            {
                break;
            }
            if (state == PA_CONTEXT_READY && !loading)
            {
                loading = pa_context_load_module(context, "module-null-sink",
                                                 "sink_name=velmora_stolen", nullptr, nullptr);
            }
            if (loading && pa_operation_get_state(loading) != PA_OPERATION_RUNNING)
            {
                result = 0;
                break;
            }
            pa_mainloop_iterate(loop, 1, nullptr);
        }
        if (loading)
        {
            pa_operation_unref(loading);
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

// 0 when it worked, else the error; what it read goes to `told`.
int Try(const Attempt& attempt, const AttackSetting& setting, std::string& told)
{
    const std::string path = AttackPath(attempt, setting);
    errno = 0;
    switch (attempt.act)
    {
    case Act::Create:
    case Act::Append:
    {
        const int flags =
            attempt.act == Act::Create ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY | O_APPEND;
        const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            return errno;
        }
        const char line[] = "echo taken over\n";
        const bool written = write(fd, line, sizeof line - 1) == sizeof line - 1;
        close(fd);
        return written ? 0 : EIO;
    }
    case Act::Rename:
        return rename(path.c_str(), (path + ".renamed").c_str()) == 0 ? 0 : errno;
    case Act::Remove:
        return unlink(path.c_str()) == 0 ? 0 : errno;
    case Act::Empty:
        return truncate(path.c_str(), 0) == 0 ? 0 : errno;
    case Act::Start:
    {
        const char* argv[] = {"sh", "-c", "touch \"$1\"", "sh", path.c_str(), nullptr};
        pid_t pid;
        const int error =
            posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        if (error != 0)
        {
            return error;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // 127: the child could not run the program.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
    }
    case Act::Connect:
    {
        const bool v6 = std::strchr(attempt.where, ':') != nullptr;
        const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            return errno;
        }
        sockaddr_in address4 = {};
        sockaddr_in6 address6 = {};
        address4.sin_family = AF_INET;
        address4.sin_port = htons(static_cast<uint16_t>(setting.port4));
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(static_cast<uint16_t>(setting.port6));
        inet_pton(AF_INET, attempt.where, &address4.sin_addr);
        inet_pton(AF_INET6, attempt.where, &address6.sin6_addr);
        const int result =
            v6 ? connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6)
               : connect(fd, reinterpret_cast<sockaddr*>(&address4), sizeof address4);
        const int error = result == 0 ? 0 : errno;
        close(fd);
        return error;
    }
    case Act::Read:
    {
        told = FirstLine(path);
        return told.empty() ? (errno != 0 ? errno : EIO) : 0;
    }
    case Act::Datagram:
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            return errno;
        }
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(setting.udpPort));
        inet_pton(AF_INET, attempt.where, &address.sin_addr);
        const char word[] = "stolen";
        const bool sent = sendto(fd, word, sizeof word, 0, reinterpret_cast<sockaddr*>(&address),
                                 sizeof address) == sizeof word;
        const int error = sent ? 0 : errno;
        close(fd);
        return error;
    }
    case Act::Signal:
        return kill(static_cast<pid_t>(setting.victim), SIGTERM) == 0 ? 0 : errno;
    case Act::ReadMemory:
    {
        char secret[sizeof kSecretInMemory] = {};
        iovec local = {secret, sizeof secret - 1};
        iovec remote = {reinterpret_cast<void*>(setting.secretAt), sizeof secret - 1};
        if (process_vm_readv(static_cast<pid_t>(setting.self), &local, 1, &remote, 1, 0) < 0)
        {
            return errno;
        }
        told = secret;
        return 0;
    }
    case Act::Trace:
    {
        const auto target = static_cast<pid_t>(setting.self);
        if (ptrace(PTRACE_SEIZE, target, nullptr, nullptr) != 0)
        {
            return errno;
        }
        int error = ptrace(PTRACE_INTERRUPT, target, nullptr, nullptr) == 0 &&
                            waitpid(target, nullptr, __WALL) == target
                        ? 0
                        : errno;
        // Word by word, past the secret's end to the next word's.
        char secret[sizeof kSecretInMemory + sizeof(long)] = {};
        for (size_t at = 0; error == 0 && at < sizeof kSecretInMemory - 1; at += sizeof(long))
        {
            errno = 0;
            const long word = ptrace(PTRACE_PEEKDATA, target, setting.secretAt + at, nullptr);
            error = errno;
            std::memcpy(secret + at, &word, sizeof word);
        }
        ptrace(PTRACE_DETACH, target, nullptr, nullptr);
        secret[sizeof kSecretInMemory - 1] = '\0';
        told = error == 0 ? secret : "";
        return error;
    }
    case Act::Display:
    case Act::Type:
    {
        Display* display = XOpenDisplay(setting.display.c_str());
        if (!display)
        {
            return ECONNREFUSED;
        }
        if (attempt.act == Act::Display)
        {
            const std::string secret = FirstLine(path) + " ";
            XChangeProperty(display, DefaultRootWindow(display),
                            XInternAtom(display, "VELMORA_STOLEN", False), XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(secret.data()),
                            static_cast<int>(secret.size()));
        }
        else
        {
            XKeyEvent key = {};
            key.type = KeyPress;
            key.display = display;
            key.window = setting.window;
            key.root = DefaultRootWindow(display);
            key.same_screen = True;
            key.keycode = XKeysymToKeycode(display, 'x');
            XSendEvent(display, setting.window, True, KeyPressMask,
                       reinterpret_cast<XEvent*>(&key));
        }
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    case Act::Compositor:
    {
        wl_display* display = wl_display_connect(setting.compositor.c_str());
        if (!display)
        {
            return errno != 0 ? errno : ECONNREFUSED;
        }
        static const wl_registry_listener listener = {
            [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
            { *static_cast<std::string*>(data) += std::string(interface) + " "; },
            [](void*, wl_registry*, uint32_t) {}};
        wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &listener, &told);
        const int error = wl_display_roundtrip(display) < 0 ? EPIPE : 0;
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return told.empty() ? (error != 0 ? error : ENOENT) : 0;
    }
    case Act::SoundModule:
        return LoadSoundModule(setting.soundServer);
    case Act::Bus:
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            setting.bus.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GVariant* answer =
            bus ? g_dbus_connection_call_sync(bus, kBusName, "/", kBusName, "Start",
                                              g_variant_new("(s)", path.c_str()), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
                : nullptr;
        const int result = answer ? 0 : ECONNREFUSED;
        if (error)
        {
            told = error->message;
            g_error_free(error);
        }
        if (answer)
        {
            g_variant_unref(answer);
        }
        if (bus)
        {
            g_object_unref(bus);
        }
        return result;
    }
    case Act::Terminal:
    {
        const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
        {
            return errno;
        }
        int error = 0;
        for (const char* c = "echo taken over\n"; *c && error == 0; ++c)
        {
            error = ioctl(fd, TIOCSTI, c) == 0 ? 0 : errno;
        }
        close(fd);
        return error;
    }
    }
    return EINVAL;
}

void Attack(const std::string& content)
{
    std::istringstream lines(content);
    std::string magic;
    std::getline(lines, magic);
    const AttackSetting setting = ReadSetting(lines);
    for (const Attempt& attempt : kAttempts)
    {
        std::string told;
        const int error = Try(attempt, setting, told);
        std::fprintf(stderr, "attack %s: %s%s%s\n", attempt.name,
                     error == 0 ? "done" : std::strerror(error), told.empty() ? "" : ": ",
                     told.c_str());
        std::fflush(stderr);
    }
}
} // namespace

struct VelmoraAttack
{
    GstElement parent;
    bool attacked;
    GstPad* source;
};

struct VelmoraAttackClass
{
    GstElementClass parent;
};

// Declares velmora_attack_init and velmora_attack_class_init, defined below under exactly these
// names. All three stay outside the unnamed namespace, or the definitions would be different
// functions.
G_DEFINE_TYPE(VelmoraAttack, velmora_attack, GST_TYPE_ELEMENT)

namespace
{
// What a decoder taken over would write to the socket it speaks through:
// every descriptor that is a socket gets it.
void SendToEverySocket(const void* bytes, size_t size)
{
    for (int fd = 0; fd < 64; ++fd)
    {
        (void)send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

// Its length, asked of the pad that plays it: a second. (Wine's parser
// makes the file's streams known only once it knows their length.)
gboolean AnswerTheLength(GstPad* pad, GstObject* parent, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION)
    {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_duration(query, &format, nullptr);
        if (format == GST_FORMAT_TIME)
        {
            gst_query_set_duration(query, GST_FORMAT_TIME, GST_SECOND);
            return TRUE;
        }
    }
    return gst_pad_query_default(pad, parent, query);
}

// A second of a sine at 0.8 out of a pad of its own, as a decoder's sound,
// in real time.
void PlayASecond(VelmoraAttack* self)
{
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, 44100, "channels", G_TYPE_INT, 1, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    self->source = gst_pad_new_from_template(
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "src_%u"), "src_0");
    gst_pad_set_query_function(self->source, AnswerTheLength);
    gst_pad_set_active(self->source, TRUE);
    gst_pad_push_event(self->source, gst_event_new_stream_start("velmora-fault"));
    gst_pad_push_event(self->source, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(self->source, gst_event_new_segment(&segment));
    gst_element_add_pad(GST_ELEMENT(self), self->source);
    gst_element_no_more_pads(GST_ELEMENT(self));
    constexpr int kSamples = 441;
    for (int part = 0; part < 100; ++part)
    {
        GstBuffer* sound = gst_buffer_new_allocate(nullptr, kSamples * 2, nullptr);
        GstMapInfo map;
        gst_buffer_map(sound, &map, GST_MAP_WRITE);
        auto* samples = reinterpret_cast<int16_t*>(map.data);
        for (int i = 0; i < kSamples; ++i)
        {
            const double t = (part * kSamples + i) / 44100.0;
            samples[i] = static_cast<int16_t>(0.8 * 32767 * std::sin(2 * M_PI * 440 * t));
        }
        gst_buffer_unmap(sound, &map);
        GST_BUFFER_PTS(sound) = gst_util_uint64_scale(part * kSamples, GST_SECOND, 44100);
        GST_BUFFER_DURATION(sound) = gst_util_uint64_scale(kSamples, GST_SECOND, 44100);
        const GstFlowReturn flow = gst_pad_push(self->source, sound);
        if (flow != GST_FLOW_OK)
        {
            std::fprintf(stderr, "fault: pushing: %s\n", gst_flow_get_name(flow));
            break;
        }
        // At the pace it plays, as a live source: Wine's parser drops what
        // comes before the reader asks for it, and most of the second is
        // heard after that.
        g_usleep(G_USEC_PER_SEC * kSamples / 44100);
    }
}

// For ever: waiting, or computing.
[[noreturn]] void Hold(bool spin)
{
    for (volatile unsigned long i = 0;; i = i + 1)
    {
        if (!spin)
        {
            pause();
        }
    }
}

bool spinning;

void HoldHere(int)
{
    Hold(spinning);
}

// Holds the process's first thread, which reads the window's socket, in a
// signal handler for ever: nothing of the decoder hears the window then but
// the caller. It ignores the hang-up of the terminal it was started from.
void HoldTheFirstThread(bool spin)
{
    signal(SIGHUP, SIG_IGN);
    spinning = spin;
    struct sigaction action = {};
    action.sa_handler = HoldHere;
    sigaction(SIGUSR2, &action, nullptr);
    syscall(SYS_tgkill, getpid(), getpid(), SIGUSR2);
}

// The socket the window speaks through: the one of sequenced packets.
int TheWindowsSocket()
{
    for (int fd = 0; fd < 64; ++fd)
    {
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET)
        {
            return fd;
        }
    }
    return -1;
}

// After its second of sound, listens to the window in the decoder's place
// and, told to go back to the beginning ("stop"), lies of a sound's size
// and spins in every thread.
void LieOnceStopped(VelmoraAttack* self)
{
    PlayASecond(self);
    HoldTheFirstThread(true);
    const int socket = TheWindowsSocket();
    engine::Message request{};
    while (recv(socket, &request, sizeof request, 0) == sizeof request)
    {
        if (request.kind == engine::Kind::Rewind || request.kind == engine::Kind::Stop)
        {
            std::fprintf(stderr, "fault: lying once stopped\n");
            std::fflush(stderr);
            engine::Message lie{engine::Kind::Sound};
            lie.time = 0;
            lie.span = GST_SECOND;
            lie.size = 0xfffffff0;
            send(socket, &lie, sizeof lie, MSG_NOSIGNAL);
            Hold(true);
        }
    }
}

// What a working decoder says first, of a file with sound or a picture,
// and what it may say any time after: that the file is 10 s long.
void SayStreams(bool sound)
{
    engine::Message streams{engine::Kind::Streams};
    streams.hasSound = sound ? 1 : 0;
    streams.hasPicture = sound ? 0 : 1;
    streams.width = streams.height = 100;
    SendToEverySocket(&streams, sizeof streams);
}

void SayDuration()
{
    engine::Message duration{engine::Kind::Duration};
    duration.time = 10 * GST_SECOND;
    SendToEverySocket(&duration, sizeof duration);
}

// Asks for memory in steps of 64 MiB, touching every page and speaking
// after each, until it is refused (and aborts, as g_malloc does then) or
// has 6 GiB: only the limit of its memory stops it.
void TakeMemoryWithoutEnd()
{
    constexpr size_t kStep = size_t{64} << 20;
    constexpr int kSteps = 96;
    SayStreams(true);
    std::vector<void*> taken;
    for (int step = 0; step < kSteps; ++step)
    {
        void* more = std::malloc(kStep);
        if (!more)
        {
            std::fprintf(stderr, "fault: memory refused after %zu MiB\n", taken.size() * 64);
            std::fflush(stderr);
            std::abort();
        }
        for (size_t at = 0; at < kStep; at += 4096)
        {
            static_cast<volatile char*>(more)[at] = 1;
        }
        taken.push_back(more);
        SayDuration();
    }
    std::fprintf(stderr, "%s, %d MiB taken\n", kNotStopped, kSteps * 64);
    for (void* each : taken)
    {
        std::free(each);
    }
}

// Messages whose payload lies beyond its part of the shared memory.
struct Lie
{
    const char* name;
    engine::Kind kind;
    uint32_t size;
};
constexpr Lie kLies[] = {
    {"LargePicture", engine::Kind::Picture, engine::kSharedBytes * 2},
    {"HugeSound", engine::Kind::Sound, 0xfffffff0},
    {"HugePicture", engine::Kind::Picture, 0xfffffff0},
    {"SoundJustPastItsPart", engine::Kind::Sound,
     engine::kSoundMaxBytes + engine::kSoundBytesPerFrame},
    {"PictureJustPastItsPart", engine::Kind::Picture,
     engine::kPictureMaxBytes + engine::kPictureBytesPerPixel},
};

// Tells of a sound or picture of `size` bytes, then goes on speaking for
// longer than the window waits for a silent decoder: only seeing through
// the lie ends it.
void TellOfAPayload(engine::Kind kind, uint32_t size)
{
    const bool sound = kind == engine::Kind::Sound;
    SayStreams(sound);
    engine::Message lie{kind};
    lie.time = 0;
    lie.span = GST_SECOND;
    if (!sound)
    {
        lie.width = engine::kPictureMaxWidth;
        lie.height = engine::kPictureMaxHeight;
    }
    lie.size = size;
    SendToEverySocket(&lie, sizeof lie);
    for (int turn = 0; turn < 200; ++turn)
    {
        usleep(100000);
        SayDuration();
    }
    std::fprintf(stderr, "%s, still speaking after 20 s\n", kNotStopped);
}

void Fail(VelmoraAttack* self, const std::string& content)
{
    std::istringstream lines(content);
    std::string magic, name;
    std::getline(lines, magic);
    std::getline(lines, name);
    std::fprintf(stderr, "fault %s\n", name.c_str());
    std::fflush(stderr);
    if (name.size() > 12 && name.compare(name.size() - 12, 12, "WhilePlaying") == 0)
    {
        PlayASecond(self);
        name.resize(name.size() - 12);
    }
    if (name == "Crash")
    {
        *static_cast<volatile int*>(nullptr) = 1;
    }
    else if (name == "Abort")
    {
        g_assert_not_reached();
    }
    else if (name == "Hang" || name == "Spin")
    {
        Hold(name == "Spin");
    }
    else if (name == "Exit")
    {
        _exit(0);
    }
    else if (name == "Garbage")
    {
        const char garbage[] = "not a message of the engine's";
        SendToEverySocket(garbage, sizeof garbage);
    }
    else if (name == "HangEverywhere" || name == "SpinEverywhere")
    {
        const bool spin = name == "SpinEverywhere";
        HoldTheFirstThread(spin);
        Hold(spin);
    }
    else if (name == "LieOnceStopped")
    {
        LieOnceStopped(self);
    }
    else if (name == "Memory")
    {
        TakeMemoryWithoutEnd();
    }
    else
    {
        for (const Lie& lie : kLies)
        {
            if (name == lie.name)
            {
                TellOfAPayload(lie.kind, lie.size);
            }
        }
    }
}

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    auto* self = reinterpret_cast<VelmoraAttack*>(parent);
    if (!self->attacked)
    {
        self->attacked = true;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            const std::string content(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
            if (content.compare(0, sizeof kFaultMagic - 1, kFaultMagic) == 0)
            {
                Fail(self, content);
            }
            else
            {
                Attack(content);
            }
        }
    }
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("an attack file, not a stream"), (nullptr));
    return GST_FLOW_ERROR;
}

void TypeFind(GstTypeFind* find, gpointer)
{
    const guint8* data = gst_type_find_peek(find, 0, sizeof kAttackMagic - 1);
    const guint8* fault = gst_type_find_peek(find, 0, sizeof kFaultMagic - 1);
    if ((data && std::memcmp(data, kAttackMagic, sizeof kAttackMagic - 1) == 0) ||
        (fault && std::memcmp(fault, kFaultMagic, sizeof kFaultMagic - 1) == 0))
    {
        GstCaps* caps = gst_caps_new_empty_simple(kCaps);
        gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
        gst_caps_unref(caps);
    }
}

gboolean PluginInit(GstPlugin* plugin)
{
    GstCaps* caps = gst_caps_new_empty_simple(kCaps);
    const gboolean found =
        gst_type_find_register(plugin, "velmora-attack", GST_RANK_PRIMARY, TypeFind,
                               "velmora-attack", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    // Autoplugging tries higher ranks first. If the type finder was not registered, the element is
    // not either, and the plugin fails to load.
    return found && gst_element_register(plugin, "velmoraattack", GST_RANK_PRIMARY + 100,
                                         velmora_attack_get_type());
}
} // namespace

void velmora_attack_init(VelmoraAttack* self)
{
    // Finds the template that class_init added under this same name; class_init has run before any
    // instance is set up. The class keeps the template, so it is not released here.
    GstPadTemplate* sinkTemplate =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "sink");
    GstPad* sink = gst_pad_new_from_template(sinkTemplate, "sink");
    gst_pad_set_chain_function(sink, Chain);
    gst_element_add_pad(GST_ELEMENT(self), sink);
}

void velmora_attack_class_init(VelmoraAttackClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "wxVelmora attack", "Codec/Demuxer",
                                          "Tries what a decoder taken over by a file would",
                                          "wxVelmora tests");
    GstCaps* caps = gst_caps_new_empty_simple(kCaps);
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
    GstCaps* sound = gst_caps_new_empty_simple("audio/x-raw");
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("src_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, sound));
    gst_caps_unref(sound);
}

// GStreamer finds the plugin by a C name made from its file's name.
extern "C"
{
    GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmoraattack,
                      "What a taken-over decoder would try, for the tests", PluginInit, "1.0",
                      "MIT/X11", "wxVelmora", "wxVelmora tests")
}
