#include "output.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <initializer_list>

namespace engine
{
namespace
{
// Enough queued to ride out the decoding's unevenness, little enough that
// a rewind or a new file drops little work: half a second of sound, and a
// few of the largest pictures.
constexpr guint64 kSoundQueueBytes = kSoundMaxBytes / 2;
constexpr guint64 kPictureQueueBytes = guint64{6} * kPictureMaxBytes;

// `caps` may be null: they are set before the first buffer.
GstElement* MakeSource(GstCaps* caps, guint64 queueBytes)
{
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    if (source)
    {
        g_object_set(source, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", TRUE,
                     "max-bytes", queueBytes, "caps", caps, nullptr);
    }
    if (caps)
    {
        gst_caps_unref(caps);
    }
    return source;
}

GstCaps* SoundCaps(uint32_t rate)
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "rate", G_TYPE_INT,
                               static_cast<int>(rate), "channels", G_TYPE_INT,
                               static_cast<int>(kSoundChannels), "layout", G_TYPE_STRING,
                               "interleaved", nullptr);
}

GstCaps* PictureCaps(uint32_t width, uint32_t height)
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                               static_cast<int>(width), "height", G_TYPE_INT,
                               static_cast<int>(height), "framerate", GST_TYPE_FRACTION, 0, 1,
                               "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
}

GstBusSyncReply OnBus(GstBus*, GstMessage* message, gpointer data)
{
    static_cast<Output*>(data)->OnBusMessage(message);
    // A dropped message is the handler's to unref.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Called by the picture sink at each picture's time (and with the first
// picture while paused, to show where playback stands).
GstFlowReturn OnPicture(GstAppSink* sink, gpointer data, GstSample* (*pull)(GstAppSink*))
{
    if (GstSample* picture = pull(sink))
    {
        static_cast<Output*>(data)->Show(picture);
        gst_sample_unref(picture);
    }
    return GST_FLOW_OK;
}

GstFlowReturn OnPreroll(GstAppSink* sink, gpointer data)
{
    return OnPicture(sink, data, gst_app_sink_pull_preroll);
}

GstFlowReturn OnSample(GstAppSink* sink, gpointer data)
{
    return OnPicture(sink, data, gst_app_sink_pull_sample);
}

void Push(GstElement* source, const Message& message, const uint8_t* payload)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, message.size, nullptr);
    if (!buffer)
    {
        return;
    }
    gst_buffer_fill(buffer, 0, payload, message.size);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(message.time);
    if (message.span >= 0)
    {
        GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(message.span);
    }
    // Blocks while the queue is full; refused (and dropped) while stopped.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}
} // namespace

Output::Output(double volume, Listener& listener)
    : listener(listener), pipeline(gst_pipeline_new("output")), volume(volume)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, OnBus, this, nullptr);
    gst_object_unref(bus);
}

Output::~Output()
{
    Shutdown();
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (shown)
    {
        gst_sample_unref(shown);
    }
}

void Output::Attach(MessageTaker& decoding)
{
    decoder = &decoding;
    decoder->Take(StartRequest(), nullptr);
}

void Output::Shutdown()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        phase = Phase::Over;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

bool Output::Build(bool sound, bool picture)
{
    if (sound)
    {
        // Its caps come with the first sound, at its rate: caps of another
        // rate first would have the sound server start a stream, and then
        // another, before the first sound is heard.
        soundSource = MakeSource(nullptr, kSoundQueueBytes);
        soundSink = gst_element_factory_make("pulsesink", nullptr);
        if (!soundSource || !soundSink)
        {
            return false;
        }
        g_object_set(soundSink, "volume", volume, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), soundSource, soundSink, nullptr);
        if (!gst_element_link(soundSource, soundSink))
        {
            return false;
        }
    }
    if (picture)
    {
        // The size follows the first picture. The sink holds each picture
        // until its time and hands it over; a picture over 20 ms late is
        // dropped, as GStreamer's video sinks drop it.
        pictureSource = MakeSource(PictureCaps(1, 1), kPictureQueueBytes);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (!pictureSource || !sink)
        {
            if (sink)
            {
                gst_object_unref(sink);
            }
            return false;
        }
        g_object_set(sink, "max-buffers", 1u, "enable-last-sample", FALSE, "max-lateness",
                     gint64{20 * GST_MSECOND}, "qos", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = OnPreroll;
        callbacks.new_sample = OnSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), pictureSource, sink, nullptr);
        if (!gst_element_link(pictureSource, sink))
        {
            return false;
        }
    }
    return gst_element_set_state(pipeline, wanted) != GST_STATE_CHANGE_FAILURE;
}

void Output::Take(const Message& message, const uint8_t* payload)
{
    GstElement* source = nullptr;
    {
        std::unique_lock<std::mutex> hold(lock);
        if (phase == Phase::Over)
        {
            return;
        }
        const bool current = message.serial == serial;
        switch (message.kind)
        {
        case Kind::Streams:
            if (phase != Phase::Waiting || !KeepsTheLimits(message) ||
                !Build(message.hasSound, message.hasPicture))
            {
                break; // a fault
            }
            fileWidth = static_cast<int>(message.width);
            fileHeight = static_cast<int>(message.height);
            phase = Phase::Built;
            return;
        case Kind::Duration:
            if (!KeepsTheLimits(message))
            {
                break;
            }
            duration = message.time;
            return;
        case Kind::Sound:
            if (phase != Phase::Built || !soundSource || !KeepsTheLimits(message) ||
                (current && endTaken))
            {
                break;
            }
            if (!current)
            {
                return; // decoded before the last rewind
            }
            if (const uint32_t rate = message.rate == 0 ? kSoundRate : message.rate;
                rate != soundRate)
            {
                soundRate = rate;
                GstCaps* caps = SoundCaps(rate);
                gst_app_src_set_caps(GST_APP_SRC(soundSource), caps);
                gst_caps_unref(caps);
            }
            source = soundSource;
            break;
        case Kind::Picture:
            if (phase != Phase::Built || !pictureSource || !KeepsTheLimits(message) ||
                (current && endTaken))
            {
                break;
            }
            if (!current)
            {
                return;
            }
            if (message.width != pictureWidth || message.height != pictureHeight)
            {
                pictureWidth = message.width;
                pictureHeight = message.height;
                GstCaps* caps = PictureCaps(pictureWidth, pictureHeight);
                gst_app_src_set_caps(GST_APP_SRC(pictureSource), caps);
                gst_caps_unref(caps);
            }
            source = pictureSource;
            break;
        case Kind::End:
            if (phase != Phase::Built)
            {
                break;
            }
            if (current && !endTaken)
            {
                endTaken = true;
                for (GstElement* each : {soundSource, pictureSource})
                {
                    if (each)
                    {
                        gst_app_src_end_of_stream(GST_APP_SRC(each));
                    }
                }
            }
            return;
        default:
            break; // an error, or a request, which is nothing the decoding half sends
        }
        if (!source)
        {
            hold.unlock();
            Fault();
            return;
        }
    }
    Push(source, message, payload);
}

// The decoding failed or broke its word: what is queued plays out; a file
// not yet ready to play is refused.
void Output::Fault()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (phase == Phase::Over)
        {
            return;
        }
        if (ready && phase == Phase::Built)
        {
            if (!endTaken)
            {
                endTaken = true;
                for (GstElement* each : {soundSource, pictureSource})
                {
                    if (each)
                    {
                        gst_app_src_end_of_stream(GST_APP_SRC(each));
                    }
                }
            }
            // Nothing more is taken from this decoding, but the queues play.
            phase = Phase::Over;
            failed = true;
            return;
        }
        phase = Phase::Over;
    }
    listener.Refused();
}

void Output::OnBusMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message))
    {
    case GST_MESSAGE_ASYNC_DONE:
        if (!ready.exchange(true))
        {
            listener.Ready();
        }
        break;
    case GST_MESSAGE_EOS:
        listener.Ended(serial);
        break;
    case GST_MESSAGE_ERROR:
        // The output's own threads tell this while the window's thread may
        // hold the lock, waiting for them to stop: they do not take it.
        failed = true;
        if (ready)
        {
            listener.Ended(serial);
        }
        else
        {
            listener.Refused();
        }
        break;
    default:
        break;
    }
}

void Output::Play()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = GST_STATE_PLAYING;
        if (phase == Phase::Built || (phase == Phase::Over && failed && ready))
        {
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
        }
    }
    if (decoder)
    {
        decoder->Take(StartRequest(), nullptr);
    }
}

void Output::Pause()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = GST_STATE_PAUSED;
        if (phase == Phase::Built || (phase == Phase::Over && failed && ready))
        {
            gst_element_set_state(pipeline, GST_STATE_PAUSED);
        }
    }
    // Decoding is held by the full queues anyway; before the first picture
    // it must go on, or nothing would be ready to show.
    if (decoder && ready)
    {
        decoder->Take(Message{Kind::Pause}, nullptr);
    }
}

void Output::Rewind()
{
    Message rewind{Kind::Rewind};
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = GST_STATE_READY;
        rewind.serial = ++serial;
        endTaken = false;
        if (phase == Phase::Built)
        {
            // Drops what is queued and lets a decoding half blocked on a
            // full queue go; what it hands over until the rewind is done is
            // refused, and what it had decoded before is known by its serial.
            gst_element_set_state(pipeline, GST_STATE_READY);
        }
    }
    if (decoder)
    {
        decoder->Take(rewind, nullptr);
    }
}

void Output::SetArea(uint32_t width, uint32_t height)
{
    areaWidth = width;
    areaHeight = height;
}

Message Output::StartRequest() const
{
    Message start{Kind::Start};
    start.width = areaWidth;
    start.height = areaHeight;
    return start;
}

void Output::SetVolume(double level)
{
    std::lock_guard<std::mutex> hold(lock);
    volume = level;
    if (soundSink)
    {
        g_object_set(soundSink, "volume", volume, nullptr);
    }
}

int64_t Output::Position() const
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (wanted == GST_STATE_READY || !ready)
        {
            return 0;
        }
    }
    gint64 position = 0;
    return gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && position >= 0
               ? position
               : 0;
}

void Output::PictureSize(int* width, int* height) const
{
    std::lock_guard<std::mutex> hold(lock);
    *width = fileWidth;
    *height = fileHeight;
}

void Output::Show(GstSample* picture)
{
    {
        std::lock_guard<std::mutex> hold(shownLock);
        if (shown)
        {
            gst_sample_unref(shown);
        }
        shown = gst_sample_ref(picture);
    }
    listener.Picture();
}

GstSample* Output::Picture() const
{
    std::lock_guard<std::mutex> hold(shownLock);
    return shown ? gst_sample_ref(shown) : nullptr;
}
} // namespace engine
