#include "decoder_process.h"
#include "decoder.h"
#include "decoder_confinement.h"
#include "descriptors.h"
#include "requests.h"
#include "engine/messages.h"
#include "engine/payload_link.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace engine
{
namespace
{
// Where a decoder finds what it was handed.
constexpr int kSocket = 3, kMemory = 4;

// Enough for a 4K video's decoding, not enough to take a machine's memory.
constexpr unsigned long long kDecoderMemory = 3ULL << 30;

bool SendMessage(int socket, const Message& message)
{
    return send(socket, &message, sizeof message, MSG_NOSIGNAL) == sizeof message;
}

// The decoding half's messages into the socket, one datagram each.
class Link final : public PayloadLink
{
public:
    Link(int socket, uint8_t* shared) : PayloadLink(shared), socket(socket) {}

private:
    void Send(const Message& message) override
    {
        if (!SendMessage(socket, message))
        {
            _exit(0); // the window is gone
        }
    }

    const int socket;
};

// Notes the first word of a decoding that nobody plays.
class Unheard final : public MessageTaker
{
public:
    void Take(const Message& message, const uint8_t*) override
    {
        if (message.kind == Kind::Streams || message.kind == Kind::Error)
        {
            std::lock_guard<std::mutex> hold(lock);
            said = true;
            heard.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        heard.wait_for(hold, std::chrono::seconds(2), [&] { return said; });
    }

private:
    std::mutex lock;
    std::condition_variable heard;
    bool said = false;
};

// A tenth of a second of silence, as a WAV file of the decoder's own,
// decoded once while it waits: what every file's decoding goes through
// the first time in a process (its threads, its memory, the first run of
// the elements' code) is then done before the user picks a file. A file
// decoded after it reached its streams in 3.9 ms instead of 8.3.
void WarmUp()
{
    const int memory = memfd_create("wxvelmora-warm-up", MFD_CLOEXEC);
    if (memory < 0)
    {
        return;
    }
    constexpr uint32_t kRate = 44100, kBytes = kRate / 10 * 4, kChunk = 36 + kBytes;
    constexpr uint32_t kByteRate = kRate * 4;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                          ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0,   0,   0,   0,   0,   0,
                          0,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    std::memcpy(header + 4, &kChunk, 4);
    std::memcpy(header + 24, &kRate, 4);
    std::memcpy(header + 28, &kByteRate, 4);
    std::memcpy(header + 40, &kBytes, 4);
    const std::vector<uint8_t> silence(kBytes);
    if (write(memory, header, sizeof header) != sizeof header ||
        write(memory, silence.data(), silence.size()) != static_cast<ssize_t>(silence.size()) ||
        lseek(memory, 0, SEEK_SET) != 0)
    {
        close(memory);
        return;
    }
    Unheard nobody;
    Decoder decoder(memory, nobody); // takes the descriptor
    decoder.Take(Message{Kind::Start}, nullptr);
    nobody.Wait();
}

[[noreturn]] void Decode()
{
    void* shared = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kMemory, 0);
    if (shared == MAP_FAILED)
    {
        _exit(1);
    }
    close(kMemory);
    // Started ahead of its file: warmed up while the user picks one.
    pollfd handed = {kSocket, POLLIN, 0};
    if (poll(&handed, 1, 0) == 0)
    {
        WarmUp();
    }
    // Confined, waiting for its file: one HandOver and one descriptor, or
    // nothing is decoded.
    HandOver given;
    int file = -1, count = 0;
    const ssize_t length = ReceiveWith(kSocket, &given, sizeof given, &file, 1, &count);
    if (length == 0)
    {
        _exit(0); // the window let go of it before its file
    }
    if (length != sizeof given || given.magic != HandOver().magic || count != 1)
    {
        _exit(2);
    }
    Link link(kSocket, static_cast<uint8_t*>(shared));
    Decoder decoder(file, link);
    Requests requests(decoder, link);
    for (;;)
    {
        Message message{};
        if (recv(kSocket, &message, sizeof message, 0) != sizeof message)
        {
            break; // the window let go of this file
        }
        requests.Take(message);
    }
    // Nothing to tidy: what this process holds goes with it.
    _exit(0);
}

// Only what GStreamer and the C library read: no address of the display,
// the sound server or the session bus, no home or runtime folder.
void KeepGStreamersEnvironment()
{
    std::vector<std::string> kept;
    for (char** each = environ; *each; ++each)
    {
        for (const char* prefix : {"GST_", "ORC_", "LANG=", "LC_", "G_DEBUG=", "G_MESSAGES_DEBUG="})
        {
            if (std::strncmp(*each, prefix, std::strlen(prefix)) == 0)
            {
                kept.emplace_back(*each);
                break;
            }
        }
    }
    // The strings the process started with stay where they were, and a
    // decoder can read its own memory (and /proc/self/environ shows them):
    // wiped, not only let go of.
    std::vector<char*> started;
    for (char** each = environ; *each; ++each)
    {
        started.push_back(*each);
    }
    clearenv();
    for (char* each : started)
    {
        std::memset(each, 0, std::strlen(each));
    }
    for (const std::string& each : kept)
    {
        const size_t equals = each.find('=');
        if (equals != std::string::npos)
        {
            setenv(each.substr(0, equals).c_str(), each.substr(equals + 1).c_str(), 1);
        }
    }
}

// Loads the plugins a decoder may need for a file: what finds a file's
// type, demuxes, parses and decodes it in software, and what a decoder is
// made of. Loaded once, here, before any decoder is forked: a decoder has
// them from its start, and the memory their loading wrote is shared by all
// the decoders. A file's decoder reached its streams 1.5 ms sooner.
//
// Only GStreamer's own and FFmpeg's: FFmpeg's decoders play most files, and
// loading them (with the 170-odd libraries they bring) took the first sound
// of a 1080p H.264 file from about 150 ms to 90 ms after the key. The rest are
// small and load fast in a decoder whose file needs them; loaded here, the
// 97 plugins of a desktop's install held 13 MiB more while that file played
// (149 against 136 MiB of all the player's processes).
bool OfGStreamerOrFFmpeg(GstPlugin* plugin)
{
    const gchar* source = gst_plugin_get_source(plugin);
    for (const char* ours : {"gstreamer", "gst-plugins-base", "gst-libav"})
    {
        if (source && std::strcmp(source, ours) == 0)
        {
            return true;
        }
    }
    return false;
}

void LoadDecodingPlugins()
{
    static const char* const kMadeOf[] = {"decodebin",     "capsfilter",        "audioconvert",
                                          "audioresample", "videoconvertscale", "appsink",
                                          "fakesink"};
    GstRegistry* registry = gst_registry_get();
    GList* plugins = gst_registry_get_plugin_list(registry);
    for (GList* each = plugins; each; each = each->next)
    {
        GstPlugin* plugin = GST_PLUGIN(each->data);
        GList* features =
            gst_registry_get_feature_list_by_plugin(registry, gst_plugin_get_name(plugin));
        bool wanted = false;
        for (GList* feature = features; feature && !wanted; feature = feature->next)
        {
            if (GST_IS_TYPE_FIND_FACTORY(feature->data))
            {
                wanted = true;
                continue;
            }
            if (!GST_IS_ELEMENT_FACTORY(feature->data))
            {
                continue;
            }
            auto* factory = GST_ELEMENT_FACTORY(feature->data);
            const char* klass =
                gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
            wanted = klass && !std::strstr(klass, "Hardware") &&
                     (std::strstr(klass, "Demuxer") || std::strstr(klass, "Decoder") ||
                      std::strstr(klass, "Parser"));
            for (const char* name : kMadeOf)
            {
                wanted = wanted || std::strcmp(GST_OBJECT_NAME(factory), name) == 0;
            }
        }
        gst_plugin_feature_list_free(features);
        if (wanted && OfGStreamerOrFFmpeg(plugin) && !gst_plugin_is_loaded(plugin))
        {
            if (GstPlugin* loaded = gst_plugin_load(plugin))
            {
                gst_object_unref(loaded);
            }
        }
    }
    gst_plugin_list_free(plugins);
}

// The folders of GStreamer's plugins, and of the libraries they load.
std::vector<std::string> PluginFolders()
{
    std::set<std::string> folders = {"/usr", "/lib", "/lib32", "/lib64", "/etc/ld.so.cache"};
    GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
    for (GList* each = plugins; each; each = each->next)
    {
        const gchar* file = gst_plugin_get_filename(GST_PLUGIN(each->data));
        if (file)
        {
            gchar* folder = g_path_get_dirname(file);
            folders.insert(folder);
            g_free(folder);
        }
    }
    gst_plugin_list_free(plugins);
    return {folders.begin(), folders.end()};
}

// /dev/null as standard input and output, so that nothing written there
// lands in a descriptor of the protocol's, and `errors` as standard error.
// The decoders keep these: they cannot open /dev/null themselves.
void QuietStandardStreams(int errors)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errors, 2);
}

// Exactly `kept` open beside the standard streams, at 3, 4, 5...
void KeepOnly(std::initializer_list<int> kept)
{
    int moved[8];
    int count = 0;
    for (int fd : kept)
    {
        // Above every wanted number first, so that none is overwritten.
        moved[count++] = fcntl(fd, F_DUPFD_CLOEXEC, 16);
    }
    int next = 3;
    for (int i = 0; i < count; ++i)
    {
        dup2(moved[i], next++);
    }
    syscall(SYS_close_range, next, ~0U, 0);
}

// A child that dies with its parent: the parent that made it, still alive.
void DieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
    {
        _exit(0);
    }
}

// fork(), handing back a pidfd for the child: the window can end the
// decoder without a process number that may be someone else's by then.
pid_t ForkWithPidfd(int* pidfd)
{
    *pidfd = -1;
    const long pid = syscall(SYS_clone, CLONE_PIDFD | SIGCHLD, nullptr, pidfd, nullptr, nullptr);
    if (pid >= 0)
    {
        return static_cast<pid_t>(pid);
    }
    return fork(); // a kernel before 5.2
}

[[noreturn]] void Serve(int socket)
{
    const pid_t server = getpid();
    for (;;)
    {
        StartDecoder request;
        int fds[3];
        int count = 0;
        const ssize_t length = ReceiveWith(socket, &request, sizeof request, fds, 3, &count);
        if (length <= 0)
        {
            _exit(0); // the window's process has ended
        }
        const bool wellFormed =
            length == sizeof request && request.magic == StartDecoder().magic && count == 2;
        int pidfd = -1;
        const pid_t pid = wellFormed ? ForkWithPidfd(&pidfd) : -1;
        if (pid == 0)
        {
            DieWithParent(server);
            KeepOnly({fds[0], fds[1]});
            ConfineDecoder(kDecoderMemory);
            Decode();
        }
        for (int i = 0; i < count; ++i)
        {
            close(fds[i]);
        }
        Started answer;
        answer.started = pid > 0 ? 1 : 0;
        if (!SendWith(socket, &answer, sizeof answer, &pidfd, pidfd >= 0 ? 1 : 0))
        {
            _exit(0);
        }
        if (pidfd >= 0)
        {
            close(pidfd);
        }
    }
}
} // namespace

DecoderServer StartDecoderServer()
{
    // Decoders say what goes wrong as GStreamer does, on standard error:
    // through a pipe the window reads, not the terminal or log the
    // window's own goes to.
    int pair[2] = {-1, -1}, errors[2] = {-1, -1}, ready[2] = {-1, -1};
    const auto closeAll = [&]
    {
        for (int fd : {pair[0], pair[1], errors[0], errors[1], ready[0], ready[1]})
        {
            if (fd >= 0)
            {
                close(fd);
            }
        }
    };
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0)
    {
        closeAll();
        return {};
    }
    const pid_t window = getpid();
    const pid_t pid = fork();
    if (pid < 0)
    {
        closeAll();
        return {};
    }
    if (pid == 0)
    {
        DieWithParent(window);
        // Before the environment is cut down: GStreamer finds its registry
        // cache through HOME or XDG_CACHE_HOME, and may run its plugin
        // scanner to bring it up to date, which the confined server may not
        // (and which it waits for as its child).
        const bool started = gst_init_check(nullptr, nullptr, nullptr);
        close(ready[1]);
        if (!started)
        {
            _exit(1);
        }
        // Decoders that end are reaped by the kernel: none is left a zombie.
        signal(SIGCHLD, SIG_IGN);
        KeepGStreamersEnvironment();
        LoadDecodingPlugins();
        const std::vector<std::string> readable = PluginFolders();
        QuietStandardStreams(errors[1]);
        KeepOnly({pair[1]});
        ConfineDecoderServer(readable);
        Serve(3);
    }
    close(pair[1]);
    close(errors[1]);
    close(ready[1]);
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    return {pair[0], errors[0], ready[0]};
}
} // namespace engine
