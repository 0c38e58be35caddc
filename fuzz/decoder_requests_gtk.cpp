// A Linux decoder's side, fed whatever the window's side of its socket may
// hold: the player's own Requests, Decoder and PayloadLink decoding a short
// Theora and Vorbis file made at start, handed any message as a request,
// Taken or not, in any order.
//
// Checked besides what the sanitizers see and bounded time: whatever it is
// asked, what the decoder sends keeps the protocol the window holds it to:
// Streams first and once, only the streams it named, each message within
// its limits, each payload's part written only once the window took the
// last, sounds and pictures of a serial the window gave it and none after
// that serial's End, nothing after an Error.
//
// An input is a run of steps, each a byte and what follows it:
//   0 request   48 bytes: a Message, as the window's side sent it
//   1 taken     a byte: the Taken of the sound (even) or picture (odd) part
//   2 wait      the decoder's next message, a little while at most
#include "gtk/decoder/decoder.h"
#include "gtk/decoder/requests.h"
#include "script.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
using engine::Kind;
using engine::Message;

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "decoder side: %s\n", what);
    std::abort();
}

std::vector<uint8_t> media; // the file every input decodes

// Makes a short Theora and Vorbis file, as the tests' media are made.
void MakeMedia()
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "oggmux name=m ! appsink name=out sync=false "
        "videotestsrc num-buffers=8 ! video/x-raw,width=64,height=48,framerate=25/1 "
        "! theoraenc ! m. "
        "audiotestsrc num-buffers=16 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 "
        "! vorbisenc ! m.",
        &error);
    if (!pipeline || error)
    {
        Finding("the test media cannot be made");
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out)))
    {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            media.insert(media.end(), map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    if (media.empty())
    {
        Finding("the test media came out empty");
    }
}

// What the decoder sends, held to the protocol, as the window's socket
// would take it.
class Window final : public engine::PayloadLink
{
public:
    explicit Window(uint8_t* shared) : PayloadLink(shared) {}

    // The window gives each Rewind a serial of its own. One given again
    // cannot tell its data from the last's, so what comes after its End is
    // not checked.
    void Rewound(uint32_t serial)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!serials.insert(serial).second)
        {
            again.insert(serial);
        }
    }

    // Waits a little for a message after the `seen`th.
    size_t WaitPast(size_t seen)
    {
        std::unique_lock<std::mutex> hold(lock);
        said.wait_for(hold, std::chrono::milliseconds(5), [&] { return count > seen; });
        return count;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }

private:
    void Send(const Message& message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
        said.notify_all();
        if (!engine::KeepsTheLimits(message))
        {
            Finding("the decoder sent a message past its limits");
        }
        if (error)
        {
            Finding("the decoder sent a message after its Error");
        }
        if ((message.kind == Kind::Streams) == streams && message.kind != Kind::Error)
        {
            Finding(streams ? "the decoder sent Streams twice" : "the decoder sent before Streams");
        }
        switch (message.kind)
        {
        case Kind::Streams:
            streams = true;
            hasSound = message.hasSound;
            hasPicture = message.hasPicture;
            break;
        case Kind::Sound:
        case Kind::Picture:
            if (!(message.kind == Kind::Sound ? hasSound : hasPicture))
            {
                Finding("the decoder sent a stream it did not name");
            }
            if (!serials.count(message.serial))
            {
                Finding("the decoder sent a serial the window never gave");
            }
            if (ended.count(message.serial) && !again.count(message.serial))
            {
                Finding("the decoder sent after the End of its serial");
            }
            break;
        case Kind::End:
            ended.insert(message.serial);
            break;
        case Kind::Error:
            error = true;
            break;
        default:
            break;
        }
    }

    std::mutex lock;
    std::condition_variable said;
    size_t count = 0;
    bool streams = false, hasSound = false, hasPicture = false, error = false;
    std::set<uint32_t> serials{0}, ended, again;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("GST_REGISTRY_UPDATE", "no", 0);
    gst_init(nullptr, nullptr);
    MakeMedia();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int file = memfd_create("media", MFD_CLOEXEC);
    if (file < 0 || write(file, media.data(), media.size()) != static_cast<ssize_t>(media.size()) ||
        lseek(file, 0, SEEK_SET) != 0)
    {
        Finding("the media cannot be handed over");
    }
    std::vector<uint8_t> shared(engine::kSharedBytes);
    Window window(shared.data());
    auto decoder = std::make_unique<engine::Decoder>(file, window);
    auto requests = std::make_unique<engine::Requests>(*decoder, window);

    fuzz::Script script(data, size);
    size_t seen = 0;
    uint8_t step;
    while (script.Byte(&step))
    {
        switch (step % 3)
        {
        case 0:
        {
            Message message;
            if (script.Value(&message))
            {
                if (message.kind == Kind::Rewind)
                {
                    window.Rewound(message.serial);
                }
                requests->Take(message);
            }
            break;
        }
        case 1:
        {
            uint8_t part = 0;
            script.Byte(&part);
            requests->Take(Message{part & 1 ? Kind::PictureTaken : Kind::SoundTaken});
            break;
        }
        default:
            seen = window.WaitPast(seen);
            break;
        }
    }

    // The window's side goes on taking while the decoder ends, as its
    // process is ended in the player: no streaming thread stays held.
    std::atomic<bool> done{false};
    std::thread taking(
        [&]
        {
            while (!done)
            {
                window.Taken(Kind::SoundTaken);
                window.Taken(Kind::PictureTaken);
                window.WaitPast(window.Count());
            }
        });
    requests.reset();
    decoder.reset();
    done = true;
    taking.join();
    return 0;
}
