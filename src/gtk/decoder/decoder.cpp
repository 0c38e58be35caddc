#include "decoder.h"
#include "file_source.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sched.h>
#include <thread>
#include <unistd.h>

// Decoding is GStreamer's decodebin, not decodebin3 or playbin3: those
// choose streams through collections, and when a file's decoding fails
// after its collection was posted they leave outputs behind that wait for
// data forever (1.26 and 1.28 warn "Combiner already configured"; 1.28's
// decodebin3 can even abort on a failed assertion). decodebin exposes its
// pads once, all together, and an error ends it cleanly.
namespace engine
{
struct Decoder::Branch
{
    Decoder* decoder = nullptr;
    GstElement* first = nullptr; // what a decoded pad links to
    // What the branch hands out: for pictures the sizes the scaler may
    // choose, for sound the rates.
    GstElement* filter = nullptr;
    int rate = 0; // sound: the first part's, which the rest keeps
    Kind kind = Kind::Sound;
    // The Rewind the data now flowing follows: taken on when the seek's
    // flush has passed this branch.
    std::atomic<uint32_t> serial{0};
    bool flushing = false; // between a seek's flush start and stop; under holdLock
    // The data flowing has ended: its end has passed since the last flush,
    // after every buffer before it was handed over.
    std::atomic<bool> ended{false};
    int64_t nextTime = 0; // where sound without a time of its own goes on
    std::vector<uint8_t> packed;
};

namespace
{
GstElement* Make(const char* factory)
{
    return gst_element_factory_make(factory, nullptr);
}

// `low` to `high`: GStreamer has no range of one value, so that is a plain
// int (an area one pixel across, a rate fixed).
void SetInts(GstCaps* caps, const char* field, int low, int high)
{
    GValue value = G_VALUE_INIT;
    if (low < high)
    {
        g_value_init(&value, GST_TYPE_INT_RANGE);
        gst_value_set_int_range(&value, low, high);
    }
    else
    {
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, low);
    }
    gst_caps_set_value(caps, field, &value);
    g_value_unset(&value);
}

// At the file's own rate where it is one the window takes: the sound server
// resamples it to its card's anyway, and a resampler here cost a Vorbis
// track's decoding more CPU than the decoder itself. `rate` 0 for any such.
GstCaps* SoundCaps(int rate)
{
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "channels",
                                        G_TYPE_INT, static_cast<int>(kSoundChannels), "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    if (rate == 0)
    {
        SetInts(caps, "rate", static_cast<int>(kSoundLowestRate),
                static_cast<int>(kSoundHighestRate));
    }
    else
    {
        SetInts(caps, "rate", rate, rate);
    }
    return caps;
}

// BGRx at any size within the screen pixels the area covers; the scaler
// keeps the picture's shape as it chooses one.
GstCaps* PictureCaps(uint32_t width, uint32_t height)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx",
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    SetInts(caps, "width", 1, static_cast<int>(width));
    SetInts(caps, "height", 1, static_cast<int>(height));
    return caps;
}

GstElement* Filter(GstCaps* caps)
{
    GstElement* filter = Make("capsfilter");
    if (filter)
    {
        g_object_set(filter, "caps", caps, nullptr);
    }
    gst_caps_unref(caps);
    return filter;
}

int64_t RunningTime(GstSample* sample, GstClockTime time)
{
    const GstSegment* segment = gst_sample_get_segment(sample);
    if (!GST_CLOCK_TIME_IS_VALID(time) || !segment || segment->format != GST_FORMAT_TIME)
    {
        return kNoTime;
    }
    const guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, time);
    return GST_CLOCK_TIME_IS_VALID(running) ? static_cast<int64_t>(running) : kNoTime;
}

void HandSound(Decoder::Branch& branch, GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    int rate = 0;
    if (!buffer || !caps || gst_caps_is_empty(caps) ||
        !gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate) ||
        rate < static_cast<int>(kSoundLowestRate) || rate > static_cast<int>(kSoundHighestRate))
    {
        return;
    }
    if (branch.rate == 0)
    {
        // A chained file's next part at another rate is resampled to this
        // one: the sound server took 110 ms to start a stream at the new
        // rate, heard as a gap.
        branch.rate = rate;
        GstCaps* fixed = SoundCaps(rate);
        g_object_set(branch.filter, "caps", fixed, nullptr);
        gst_caps_unref(fixed);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    {
        return;
    }
    int64_t time = RunningTime(sample, GST_BUFFER_PTS(buffer));
    if (time == kNoTime)
    {
        time = branch.nextTime;
    }
    const size_t usable = map.size - map.size % kSoundBytesPerFrame;
    for (size_t done = 0; done < usable;)
    {
        const uint32_t size =
            static_cast<uint32_t>(std::min<size_t>(usable - done, kSoundMaxBytes));
        Message message{Kind::Sound};
        message.time = time;
        message.span = static_cast<int64_t>(
            gst_util_uint64_scale(size / kSoundBytesPerFrame, GST_SECOND, rate));
        message.size = size;
        message.rate = static_cast<uint32_t>(rate);
        branch.decoder->Handed(branch, message, map.data + done);
        time += message.span;
        done += size;
    }
    branch.nextTime = time;
    gst_buffer_unmap(buffer, &map);
}

void HandPicture(Decoder::Branch& branch, GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx)
    {
        return;
    }
    const uint32_t width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width == 0 || height == 0 || width > kPictureMaxWidth || height > kPictureMaxHeight)
    {
        return;
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    {
        return;
    }
    // Rows packed, whatever stride the converter chose.
    const size_t row = size_t{width} * kPictureBytesPerPixel;
    branch.packed.resize(row * height);
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const size_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        std::memcpy(branch.packed.data() + y * row, pixels + y * stride, row);
    }
    gst_video_frame_unmap(&frame);

    Message message{Kind::Picture};
    message.time = RunningTime(sample, GST_BUFFER_PTS(buffer));
    message.span = GST_BUFFER_DURATION_IS_VALID(buffer)
                       ? static_cast<int64_t>(GST_BUFFER_DURATION(buffer))
                       : kNoTime;
    message.width = width;
    message.height = height;
    message.size = static_cast<uint32_t>(branch.packed.size());
    if (message.time != kNoTime)
    {
        branch.decoder->Handed(branch, message, branch.packed.data());
    }
}

GstFlowReturn NewSample(GstAppSink* sink, gpointer data)
{
    auto& branch = *static_cast<Decoder::Branch*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
    {
        return GST_FLOW_FLUSHING;
    }
    if (branch.kind == Kind::Sound)
    {
        HandSound(branch, sample);
    }
    else
    {
        HandPicture(branch, sample);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A seek's flush lets go of data held by a Pause; data after it belongs to
// that seek's Rewind. The end of a branch's data passes it once the last
// buffer before it was handed over.
GstPadProbeReturn EventPassed(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& branch = *static_cast<Decoder::Branch*>(data);
    switch (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)))
    {
    case GST_EVENT_FLUSH_START:
        branch.decoder->Flushing(branch, true);
        break;
    case GST_EVENT_FLUSH_STOP:
        branch.decoder->Flushing(branch, false);
        break;
    case GST_EVENT_EOS:
        branch.ended = true;
        branch.decoder->Finished(false);
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    static_cast<Decoder*>(data)->PadAdded(pad);
}

void OnNoMorePads(GstElement*, gpointer data)
{
    static_cast<Decoder*>(data)->NoMorePads();
}

// Decoding is the processor's: a hardware decoder's pictures stay in the
// device's memory, which the scaler cannot read, and the pictures are
// small enough not to need it.
GValueArray* SoftwareOnly(GstElement*, GstPad*, GstCaps*, GValueArray* factories, gpointer)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray* kept = g_value_array_new(factories->n_values);
    for (guint i = 0; i < factories->n_values; ++i)
    {
        GValue* value = g_value_array_get_nth(factories, i);
        auto* factory = GST_ELEMENT_FACTORY(g_value_get_object(value));
        const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
        if (!klass || !std::strstr(klass, "Hardware"))
        {
            g_value_array_append(kept, value);
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return kept;
}

// True when `element` has a writable property `name` of `type`.
bool Settable(GstElement* element, const char* name, GType type)
{
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    return property && G_PARAM_SPEC_VALUE_TYPE(property) == type &&
           (property->flags & G_PARAM_WRITABLE);
}

// FFmpeg's decoders start a thread per core, and each holds full-size
// pictures of its own: a 1080p H.264 file took 281 MiB to decode on a
// 15-core machine, 130 MiB with four threads, which decode it 20 times
// faster than it plays. The media area needs no more.
constexpr int kMostDecoderThreads = 4;

// The cores this process may run on: a machine's count says nothing of a
// container's or a task set's share of it, and threads beyond the share
// only hold pictures of their own.
int UsableCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
    {
        return CPU_COUNT(&usable);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

// Fewer threads, and FFmpeg's pictures copied out rather than decoded
// straight into GStreamer's: that pool keeps full-size pictures beside the
// ones FFmpeg holds as references. The same 1080p file decoded alone:
// 114 -> 106 MiB with two threads, 146 -> 132 MiB with four, for one copy
// of each picture, which the scaler reads right after anyway.
void LighterDecoding(GstBin*, GstBin*, GstElement* element, gpointer)
{
    if (Settable(element, "max-threads", G_TYPE_INT))
    {
        g_object_set(element, "max-threads", std::clamp(UsableCores(), 1, kMostDecoderThreads),
                     nullptr);
    }
    if (Settable(element, "direct-rendering", G_TYPE_BOOLEAN))
    {
        g_object_set(element, "direct-rendering", FALSE, nullptr);
    }
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* decoder = static_cast<Decoder*>(data);
    // The end is each branch's own (EventPassed). The pipeline's was seen to
    // come after a Rewind's flush had passed every branch but before that
    // Rewind's data had ended (Start, Pause, Rewind, Start on a short file),
    // and the Rewind's sounds then came after its End.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
    {
        decoder->Finished(true);
    }
    // A dropped message is the handler's to unref: each one left holds its
    // element, and with it the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

Decoder::Branch* MakeBranch(Decoder* decoder, GstElement* pipeline, Kind kind, uint32_t fitWidth,
                            uint32_t fitHeight)
{
    // Pictures are scaled and converted in one pass, on the decoder's own
    // format: only the few pixels left are converted, and no picture of an
    // in-between size is made. Against a scaler and then a converter, the
    // picture thread took 28 % fewer perf samples over a 320 x 240 video.
    GstElement* chain[4] = {};
    size_t length = 0;
    if (kind == Kind::Sound)
    {
        chain[length++] = Make("audioconvert");
        chain[length++] = Make("audioresample");
        chain[length++] = Filter(SoundCaps(0));
    }
    else
    {
        chain[length++] = Make("videoconvertscale");
        chain[length++] = Filter(PictureCaps(fitWidth, fitHeight));
    }
    chain[length++] = Make("appsink");
    if (std::find(chain, chain + length, nullptr) != chain + length)
    {
        for (GstElement* part : chain)
        {
            if (part)
            {
                gst_object_unref(part);
            }
        }
        return nullptr;
    }
    GstElement* sink = chain[length - 1];
    auto* branch = new Decoder::Branch;
    branch->decoder = decoder;
    branch->first = chain[0];
    branch->filter = chain[length - 2];
    branch->kind = kind;
    // As fast as the output half takes it: the output half keeps time.
    g_object_set(sink, "sync", FALSE, "max-buffers", 2u, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = NewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, branch, nullptr);
    GstPad* input = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(input,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_FLUSH |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      EventPassed, branch, nullptr);
    gst_object_unref(input);

    for (size_t i = 0; i < length; ++i)
    {
        gst_bin_add(GST_BIN(pipeline), chain[i]);
    }
    for (size_t i = 0; i + 1 < length; ++i)
    {
        gst_element_link(chain[i], chain[i + 1]);
    }
    // From the sink up, so that nothing flows into a part not yet playing.
    for (size_t i = length; i-- > 0;)
    {
        gst_element_sync_state_with_parent(chain[i]);
    }
    return branch;
}

// Streams the player does not play (subtitles, a second sound track) flow
// into nothing, so that they hold up neither the others nor the end.
void Discard(GstElement* pipeline, GstPad* pad)
{
    GstElement* sink = Make("fakesink");
    if (!sink)
    {
        return;
    }
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* input = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}
} // namespace

Decoder::Decoder(int fd, MessageTaker& output) : fd(fd), output(output)
{
    pipeline = gst_pipeline_new("decoding");
    GstElement* source = MakeFileSource(fd);
    decodebin = Make("decodebin");
    if (!source || !decodebin)
    {
        if (source)
        {
            gst_object_unref(source);
        }
        if (decodebin)
        {
            gst_object_unref(decodebin);
            decodebin = nullptr;
        }
        return;
    }
    g_signal_connect(decodebin, "pad-added", G_CALLBACK(OnPadAdded), this);
    g_signal_connect(decodebin, "no-more-pads", G_CALLBACK(OnNoMorePads), this);
    g_signal_connect(decodebin, "autoplug-sort", G_CALLBACK(SoftwareOnly), nullptr);
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(LighterDecoding), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, decodebin, nullptr);
    gst_element_link(source, decodebin);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, OnBusMessage, this, nullptr);
    gst_object_unref(bus);
}

Decoder::~Decoder()
{
    Release(true);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    delete sound;
    delete picture;
    close(fd);
}

void Decoder::Take(const Message& request, const uint8_t*)
{
    switch (request.kind)
    {
    case Kind::Start:
        Fit(request.width, request.height);
        Release(false);
        if (!decodebin ||
            gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        {
            Finished(true);
        }
        break;
    case Kind::Pause:
        Hold();
        break;
    case Kind::Rewind:
    {
        std::lock_guard<std::mutex> hold(lock);
        endTold = -1;
    }
        pendingSerial = request.serial;
        Hold();
        gst_element_seek_simple(
            pipeline, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        break;
    case Kind::Stop:
        Release(true);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        break;
    default:
        break; // not a request
    }
}

// Pictures no larger than the screen pixels the area covers: at a scale of
// 1 a quarter of the largest, which the window would only shrink again.
void Decoder::Fit(uint32_t width, uint32_t height)
{
    width = width == 0 ? kPictureMaxWidth : std::min(width, kPictureMaxWidth);
    height = height == 0 ? kPictureMaxHeight : std::min(height, kPictureMaxHeight);
    GstElement* filter = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (width == fitWidth && height == fitHeight)
        {
            return;
        }
        fitWidth = width;
        fitHeight = height;
        if (picture)
        {
            filter = GST_ELEMENT(gst_object_ref(picture->filter));
        }
    }
    if (filter)
    {
        // The scaler chooses again, for the next picture.
        GstCaps* caps = PictureCaps(width, height);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(filter);
    }
}

void Decoder::PadAdded(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
    {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    const char* name =
        gst_caps_is_empty(caps) ? "" : gst_structure_get_name(gst_caps_get_structure(caps, 0));
    const Kind kind = g_str_has_prefix(name, "audio/x-raw")   ? Kind::Sound
                      : g_str_has_prefix(name, "video/x-raw") ? Kind::Picture
                                                              : Kind::Error;
    int width = 0, height = 0;
    if (kind == Kind::Picture)
    {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width);
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height);
    }
    gst_caps_unref(caps);

    Branch* branch = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        Branch*& slot = kind == Kind::Sound ? sound : picture;
        if (kind != Kind::Error && !slot && !streamsSent)
        {
            slot = MakeBranch(this, pipeline, kind, fitWidth, fitHeight);
            branch = slot;
            if (kind == Kind::Picture)
            {
                pictureWidth = static_cast<uint32_t>(std::max(width, 0));
                pictureHeight = static_cast<uint32_t>(std::max(height, 0));
            }
        }
        else if (kind != Kind::Error && slot)
        {
            // A chained file's next part: it goes on where the last left off.
            GstPad* input = gst_element_get_static_pad(slot->first, "sink");
            if (!gst_pad_is_linked(input))
            {
                branch = slot;
            }
            gst_object_unref(input);
        }
    }
    if (!branch)
    {
        Discard(pipeline, pad);
        return;
    }
    GstPad* input = gst_element_get_static_pad(branch->first, "sink");
    if (gst_pad_link(pad, input) != GST_PAD_LINK_OK)
    {
        Finished(true);
    }
    gst_object_unref(input);
}

void Decoder::NoMorePads()
{
    Message streams{Kind::Streams};
    {
        std::lock_guard<std::mutex> hold(lock);
        if (streamsSent)
        {
            return;
        }
        streamsSent = true;
        streams.hasSound = sound != nullptr;
        streams.hasPicture = picture != nullptr;
        streams.width = pictureWidth;
        streams.height = pictureHeight;
    }
    output.Take(streams, nullptr);

    gint64 length = -1;
    Message duration{Kind::Duration};
    if (gst_element_query_duration(decodebin, GST_FORMAT_TIME, &length) && length >= 0)
    {
        duration.time = length;
    }
    else
    {
        // The decoded pads ask upstream, where the demuxer knows.
        GstIterator* pads = gst_element_iterate_src_pads(decodebin);
        GValue item = G_VALUE_INIT;
        if (gst_iterator_next(pads, &item) == GST_ITERATOR_OK)
        {
            if (gst_pad_query_duration(GST_PAD(g_value_get_object(&item)), GST_FORMAT_TIME,
                                       &length) &&
                length >= 0)
            {
                duration.time = length;
            }
            g_value_unset(&item);
        }
        gst_iterator_free(pads);
    }
    output.Take(duration, nullptr);
}

// Held in GStreamer's own threads rather than by its states: a pipeline
// going from playing to paused waits for the thread that is handing data
// over, and that one may wait for the output half.
void Decoder::Hold()
{
    std::lock_guard<std::mutex> hold(holdLock);
    held = true;
}

void Decoder::Release(bool forGood)
{
    {
        std::lock_guard<std::mutex> hold(holdLock);
        held = false;
        stopping = stopping || forGood;
    }
    released.notify_all();
}

void Decoder::Flushing(Branch& branch, bool started)
{
    {
        std::lock_guard<std::mutex> hold(holdLock);
        branch.flushing = started;
        if (!started)
        {
            branch.serial = pendingSerial.load();
            branch.nextTime = 0;
            branch.ended = false;
        }
    }
    released.notify_all();
}

void Decoder::Handed(Branch& branch, const Message& message, const uint8_t* payload)
{
    {
        std::unique_lock<std::mutex> hold(holdLock);
        released.wait(hold, [&] { return !held || branch.flushing || stopping; });
        if (branch.flushing || stopping)
        {
            return;
        }
    }
    if (failed)
    {
        return;
    }
    Message stamped = message;
    stamped.serial = branch.serial;
    output.Take(stamped, payload);
}

void Decoder::Finished(bool withError)
{
    Message last{withError ? Kind::Error : Kind::End};
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failed)
        {
            return;
        }
        failed = withError;
        // An end belongs to the Rewind every branch has passed, once each
        // branch's data has ended after it; told once.
        last.serial = pendingSerial;
        for (Branch* branch : {sound, picture})
        {
            if (!withError && branch && (branch->serial != last.serial || !branch->ended))
            {
                return;
            }
        }
        if (!withError && endTold == static_cast<int64_t>(last.serial))
        {
            return;
        }
        endTold = withError ? endTold : static_cast<int64_t>(last.serial);
    }
    output.Take(last, nullptr);
}
} // namespace engine
