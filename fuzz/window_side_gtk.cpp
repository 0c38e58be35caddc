// The window's side of a Linux decoder, fed what a taken-over decoder may
// send: the player's own DecoderClient and Output, over a real socket pair
// and a real sealed memfd handed out by a stand-in for the decoder server.
// The output half plays into a sink of this program's in place of the sound
// server's, and into its own picture sink.
//
// Checked besides what the sanitizers see: nothing reaches the sound sink or
// the picture that the protocol refuses (by order, serial or limits); every
// byte of a payload that reaches them comes from its own part; what is no
// message ends the decoder; and no descriptor is left open after a file.
#include "gtk/decoder/decoder_process.h"
#include "gtk/decoder/descriptors.h"
#include "gtk/engine/decoder_client.h"
#include "gtk/engine/output.h"
#include "model.h"
#include "script.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using engine::Kind;
using engine::Message;

fuzz::Model* model = nullptr; // of the input being run
engine::Output* output = nullptr;

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "window side: %s\n", what);
    std::abort();
}

// The sound sink: takes every buffer at once, as if the sound server did.
struct Sink
{
    GstBaseSink parent;
    double volume;
};
struct SinkClass
{
    GstBaseSinkClass parent;
};
G_DEFINE_TYPE(Sink, sink, GST_TYPE_BASE_SINK)

GstFlowReturn Render(GstBaseSink*, GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    {
        Finding("a sound buffer that cannot be read");
    }
    const char* wrong = model->Heard(static_cast<int64_t>(GST_BUFFER_PTS(buffer)), map.data,
                                     static_cast<uint32_t>(map.size));
    gst_buffer_unmap(buffer, &map);
    if (wrong)
    {
        Finding(wrong);
    }
    return GST_FLOW_OK;
}

void SetProperty(GObject* object, guint, const GValue* value, GParamSpec*)
{
    reinterpret_cast<Sink*>(object)->volume = g_value_get_double(value);
}

void GetProperty(GObject* object, guint, GValue* value, GParamSpec*)
{
    g_value_set_double(value, reinterpret_cast<Sink*>(object)->volume);
}

void sink_class_init(SinkClass* type)
{
    auto* objects = G_OBJECT_CLASS(type);
    objects->set_property = SetProperty;
    objects->get_property = GetProperty;
    g_object_class_install_property(
        objects, 1,
        g_param_spec_double("volume", "volume", "volume", 0, 10, 1,
                            static_cast<GParamFlags>(G_PARAM_READWRITE)));
    static GstStaticPadTemplate pads =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    auto* elements = GST_ELEMENT_CLASS(type);
    gst_element_class_add_static_pad_template(elements, &pads);
    gst_element_class_set_static_metadata(elements, "sound", "Sink/Audio", "takes sound",
                                          "wxVelmora");
    GST_BASE_SINK_CLASS(type)->render = Render;
}

void sink_init(Sink* sink)
{
    sink->volume = 1;
    gst_base_sink_set_sync(GST_BASE_SINK(sink), FALSE);
}

// A clock that never waits: the output half plays every picture and sound
// the moment it is due as if its time had come, so that an input runs as
// fast as the window's side can take it, and no picture is ever late.
struct InstantClock
{
    GstClock parent;
};
struct InstantClockClass
{
    GstClockClass parent;
};
G_DEFINE_TYPE(InstantClock, instant_clock, GST_TYPE_CLOCK)

GstClockTime InternalTime(GstClock*)
{
    return 0;
}

GstClockReturn Wait(GstClock*, GstClockEntry*, GstClockTimeDiff* jitter)
{
    if (jitter)
    {
        *jitter = 0;
    }
    return GST_CLOCK_OK;
}

void instant_clock_class_init(InstantClockClass* type)
{
    GST_CLOCK_CLASS(type)->get_internal_time = InternalTime;
    GST_CLOCK_CLASS(type)->wait = Wait;
}

void instant_clock_init(InstantClock*) {}

class Listener final : public engine::OutputListener
{
public:
    void Ready() override {}
    void Ended(uint32_t) override {}
    void Refused() override
    {
        refused = true;
    }
    void Picture() override
    {
        GstSample* sample = output->Picture();
        if (!sample)
        {
            Finding("a picture told that is not there");
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const GstStructure* shape = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0, height = 0;
        gst_structure_get_int(shape, "width", &width);
        gst_structure_get_int(shape, "height", &height);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            Finding("a picture that cannot be read");
        }
        const char* wrong =
            model->Seen(static_cast<int64_t>(GST_BUFFER_PTS(buffer)), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height), map.data, static_cast<uint32_t>(map.size));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
        if (wrong)
        {
            Finding(wrong);
        }
    }
    std::atomic<bool> refused{false};
};

// The decoder server's stand-in: answers each StartDecoder at once, and
// keeps the decoder's end of the socket pair and the shared memory for the
// input, as a decoder would be handed them.
class Server
{
public:
    Server()
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        {
            Finding("no socket pair for the server");
        }
        window = pair[0];
        own = pair[1];
        thread = std::thread([this] { Serve(); });
        thread.detach();
    }
    int Window() const
    {
        return window;
    }
    // The decoder's socket and memory of the client made last.
    void Take(int* socket, int* memory)
    {
        std::unique_lock<std::mutex> hold(lock);
        handed.wait(hold, [&] { return given; });
        given = false;
        *socket = decoderSocket;
        *memory = decoderMemory;
    }

private:
    void Serve()
    {
        for (;;)
        {
            engine::StartDecoder request;
            int fds[2] = {-1, -1};
            int count = 0;
            const ssize_t length =
                engine::ReceiveWith(own, &request, sizeof request, fds, 2, &count);
            if (length < 0 && errno == EINTR)
            {
                continue;
            }
            if (length != sizeof request || count != 2)
            {
                std::fprintf(stderr, "window side: %zd bytes, %d descriptors (%s)\n", length, count,
                             length < 0 ? std::strerror(errno) : "");
                Finding("the window asked its server for what is no decoder");
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                decoderSocket = fds[0];
                decoderMemory = fds[1];
                given = true;
            }
            handed.notify_one();
            engine::Started answer;
            answer.started = 1;
            if (!engine::SendWith(own, &answer, sizeof answer, nullptr, 0))
            {
                Finding("the server cannot answer");
            }
        }
    }

    int window = -1, own = -1;
    std::mutex lock;
    std::condition_variable handed;
    bool given = false;
    int decoderSocket = -1, decoderMemory = -1;
    std::thread thread;
};

Server* server = nullptr;
int spareFile = -1; // what a decoder passes along as descriptors
int errors = -1;    // the decoders' end of the standard error they share

// Writes what a decoder says on its standard error, lets the window pass
// it on to its own, and checks what came out there: the same, but that no
// byte that controls a terminal is left.
void PassedOn(const uint8_t* said, size_t length)
{
    int caught[2];
    if (length == 0 || pipe2(caught, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        return;
    }
    if (write(errors, said, length) != static_cast<ssize_t>(length))
    {
        Finding("the decoders' standard error is full");
    }
    const int own = dup(STDERR_FILENO);
    dup2(caught[1], STDERR_FILENO);
    size_t passed = 0;
    char out[255];
    while (passed < length)
    {
        g_main_context_iteration(nullptr, TRUE);
        const ssize_t got = read(caught[0], out + passed, sizeof out - passed);
        passed += got > 0 ? static_cast<size_t>(got) : 0;
    }
    dup2(own, STDERR_FILENO);
    for (int fd : {own, caught[0], caught[1]})
    {
        close(fd);
    }
    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char>(out[i]);
        const bool control = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f;
        if (control || (byte != said[i] && byte != '?'))
        {
            Finding("what a decoder said reached the window's standard error changed or with a "
                    "terminal's control in it");
        }
    }
}

// How many descriptors are open; with `show`, what each is, on standard
// error.
int OpenDescriptors(bool show = false)
{
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd"))
    {
        while (dirent* each = readdir(folder))
        {
            ++count;
            char what[256] = {};
            const std::string path = std::string("/proc/self/fd/") + each->d_name;
            if (show && readlink(path.c_str(), what, sizeof what - 1) > 0)
            {
                std::fprintf(stderr, "window side: descriptor %s is %s\n", each->d_name, what);
            }
        }
        closedir(folder);
    }
    return count;
}

// The decoder's end of the socket pair, as the script has it act.
class Stage final : public fuzz::Stage
{
public:
    Stage(int socket, fuzz::Model& model, engine::Output& output)
        : socket(socket), model(model), output(output)
    {
    }

    bool Send(const uint8_t* bytes, size_t length, int descriptors) override
    {
        model.Sent(bytes, length);
        const int fds[3] = {spareFile, spareFile, spareFile};
        return engine::SendWith(socket, bytes, length, fds, descriptors);
    }

    bool ReadAnswers(int waitMs) override
    {
        pollfd readable = {socket, POLLIN, 0};
        while (poll(&readable, 1, waitMs) == 1)
        {
            Message answer;
            const ssize_t length = recv(socket, &answer, sizeof answer, MSG_DONTWAIT);
            if (length == 0 || (length < 0 && errno != EAGAIN && errno != EINTR))
            {
                return true;
            }
            if (length == sizeof answer && answer.kind == Kind::SoundTaken)
            {
                ++taken[0];
            }
            else if (length == sizeof answer && answer.kind == Kind::PictureTaken)
            {
                ++taken[1];
            }
            waitMs = 0;
        }
        return false;
    }

    int Unread() override
    {
        int unread = 0;
        return ioctl(socket, SIOCOUTQ, &unread) == 0 ? unread : -1;
    }

    void Click(fuzz::Click click, uint8_t byte) override
    {
        switch (click)
        {
        case fuzz::Click::Play:
            output.Play();
            break;
        case fuzz::Click::Pause:
            output.Pause();
            break;
        case fuzz::Click::Rewind:
            model.Rewound();
            output.Rewind();
            break;
        case fuzz::Click::Volume:
            output.SetVolume(byte / 255.0);
            break;
        default:
            output.Position();
            break;
        }
    }

    void Says(const uint8_t* bytes, size_t length) override
    {
        PassedOn(bytes, length);
    }

private:
    const int socket;
    fuzz::Model& model;
    engine::Output& output;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Quiet, and no registry written outside the run.
    setenv("GST_REGISTRY_UPDATE", "no", 0);
    gst_init(nullptr, nullptr);
    if (!gst_element_register(nullptr, "pulsesink", GST_RANK_NONE, sink_get_type()))
    {
        Finding("no sound sink of this program's");
    }
    GstElement* made = gst_element_factory_make("pulsesink", nullptr);
    if (!made || G_OBJECT_TYPE(made) != sink_get_type())
    {
        Finding("the sound server's sink would be used");
    }
    gst_object_unref(made);
    GstClock* clock = GST_CLOCK(g_object_new(instant_clock_get_type(), nullptr));
    gst_system_clock_set_default(clock);
    gst_object_unref(clock);
    server = new Server;
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0 || fcntl(said[0], F_SETFL, O_NONBLOCK) != 0)
    {
        Finding("no standard error for the decoders");
    }
    errors = said[1];
    engine::UseDecoderServer(engine::DecoderServer{server->Window(), said[0], -1});
    spareFile = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int before = OpenDescriptors();
    fuzz::Model state;
    model = &state;
    Listener listener;
    auto out = std::make_unique<engine::Output>(1.0, listener);
    output = out.get();
    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto client = std::make_unique<engine::DecoderClient>(file, *out);
    int socket = -1, memory = -1;
    server->Take(&socket, &memory);
    // The file first, and alone, before any message.
    engine::HandOver given;
    int handed = -1, count = 0;
    if (engine::ReceiveWith(socket, &given, sizeof given, &handed, 1, &count) != sizeof given ||
        given.magic != engine::HandOver().magic || count != 1)
    {
        Finding("the window handed its decoder no file");
    }
    close(handed);
    // A window that reads no more ends the script rather than holding it.
    fcntl(socket, F_SETFL, O_NONBLOCK);
    void* mapped =
        mmap(nullptr, engine::kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED)
    {
        Finding("the shared memory cannot be mapped");
    }
    close(memory);
    auto* shared = static_cast<uint8_t*>(mapped);
    fuzz::TagParts(shared);
    out->Attach(*client);

    fuzz::Script script(data, size);
    Stage stage(socket, state, *out);
    if (fuzz::Act(script, shared, stage) == fuzz::Ending::ScriptDone)
    {
        fuzz::LetTheWindowRead(stage);
        // What is no message ends its decoder at once, where nothing before
        // it holds the window's reading back.
        if (state.MustEndTheDecoder() && !fuzz::LetGoOfTheDecoder(stage))
        {
            Finding("the window took what is no message, and its decoder went on");
        }
    }
    close(socket);

    out->Shutdown();
    client.reset();
    out.reset();
    output = nullptr;
    munmap(shared, engine::kSharedBytes);
    model = nullptr;
    // GStreamer lets go of a pipeline's bus, and its socket pair, in a
    // thread of its own once a state change it had queued is done: a while
    // after the output half is gone, on a loaded machine.
    for (int round = 0; round < 2000 && OpenDescriptors() != before; ++round)
    {
        poll(nullptr, 0, 1);
    }
    if (OpenDescriptors() != before)
    {
        OpenDescriptors(true);
        Finding("a descriptor is left open after the file");
    }
    return 0;
}
