/*
 * Decodes a media file with Media Foundation's source reader on a thread of its own and hands the
 * results to a MessageTaker as messages. Take() only sets flags under the lock; Run() waits on
 * them, opens the file after the first Start and then reads one sample at a time through Reading.
 * Reading picks the stream that lags behind and passes its samples through SoundFormat or
 * PictureFormat before sending them. Every rewind brings a new serial, which is stamped on the
 * sound, pictures, End or Error that follow it.
 */
#include "decoder.h"
#include "file_source.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <propvarutil.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace engine
{
namespace
{
// 100 ns, Media Foundation's unit of time, in ns.
constexpr int64_t kUnit = 100;

// Any number of channels at any rate, as float, into the one sound format:
// mixed to two channels and resampled linearly, continuous across buffers.
class SoundFormat
{
public:
    // Takes the format only if it is 32-bit float or 16-bit integer. The bounds also protect
    // Convert(): no channels would mean a division by zero there, and a rate of 0 a step of 0,
    // with which its loop would not end. A refused format leaves the one set before untouched.
    bool Set(uint32_t rate, uint32_t channels, uint32_t bits, bool isFloat)
    {
        if (rate == 0 || rate > 768000 || channels == 0 || channels > 32 ||
            !(isFloat ? bits == 32 : bits == 16))
        {
            return false;
        }
        this->rate = rate;
        this->channels = channels;
        this->isFloat = isFloat;
        Reset();
        return true;
    }

    // Forgets the frame kept from the last buffer, so that sound from before a seek or a change of
    // format is not blended into what follows.
    void Reset()
    {
        position = 0.0;
        haveLast = false;
    }

    uint32_t BytesPerFrame() const
    {
        return channels * (isFloat ? 4 : 2);
    }

    // Appends the converted frames of `size` bytes to `out`.
    void Convert(const uint8_t* data, size_t size, std::vector<float>& out)
    {
        // The division drops an incomplete frame at the end: 10 bytes of 16-bit stereo, 4 bytes a
        // frame, give 2 frames.
        const size_t frames = size / BytesPerFrame();
        stereo.clear();
        // The last frame of the buffer before goes in front, so that the gap between the two
        // buffers is interpolated like any other.
        if (haveLast)
        {
            stereo.push_back(lastLeft);
            stereo.push_back(lastRight);
        }
        for (size_t frame = 0; frame < frames; ++frame)
        {
            float left = 0.0f, right = 0.0f;
            Mix(data + frame * BytesPerFrame(), &left, &right);
            stereo.push_back(left);
            stereo.push_back(right);
        }
        const size_t count = stereo.size() / 2;
        if (count == 0)
        {
            return;
        }
        if (rate == kSoundRate)
        {
            // No resampling is needed here. The kept frame was already sent with its own buffer
            // and is skipped, or it would be heard twice.
            out.insert(out.end(), stereo.begin() + (haveLast ? 2 : 0), stereo.end());
        }
        else
        {
            // Source frames to advance for each frame put out: 2.0 for a source at twice
            // kSoundRate, 0.5 for one at half of it.
            const double step = static_cast<double>(rate) / kSoundRate;
            // With a frame kept from the last buffer, it is index 0 here.
            if (!haveLast)
            {
                position = 0.0;
            }
            // Each output frame lies between two source frames, so the one after `position` must
            // exist too. What lies past the last pair waits for the next buffer.
            while (position + 1.0 < static_cast<double>(count))
            {
                const auto at = static_cast<size_t>(position);
                const auto part = static_cast<float>(position - static_cast<double>(at));
                for (size_t side = 0; side < 2; ++side)
                {
                    const float a = stereo[at * 2 + side], b = stereo[at * 2 + 2 + side];
                    out.push_back(a + (b - a) * part);
                }
                position += step;
            }
            // Counts the position from the last frame, which is index 0 next time. With step 2.0
            // and a first buffer of 4 frames, positions 0 and 2 are put out and the loop stops at
            // 4; 4 - 3 leaves 1, the first new frame of the next buffer. The loop ends at count -
            // 1 or beyond, so this is never negative.
            position -= static_cast<double>(count - 1);
        }
        lastLeft = stereo[(count - 1) * 2];
        lastRight = stereo[(count - 1) * 2 + 1];
        haveLast = true;
    }

private:
    // One channel of one frame as a float from -1 to 1. Infinite and NaN floats become silence,
    // since the interpolation would carry them into neighbouring output; -32768 as an integer
    // becomes -1.0. The bytes are copied out because the buffer need not be aligned for the type.
    float Sample(const uint8_t* frame, uint32_t channel) const
    {
        if (isFloat)
        {
            float value;
            std::memcpy(&value, frame + channel * 4, 4);
            return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
        }
        int16_t value;
        std::memcpy(&value, frame + channel * 2, 2);
        return static_cast<float>(value) / 32768.0f;
    }

    // Windows' channel order: front left, front right, centre, low
    // frequency, then the surrounds, left before right.
    void Mix(const uint8_t* frame, float* left, float* right) const
    {
        if (channels == 1)
        {
            *left = *right = Sample(frame, 0);
            return;
        }
        // `gain` adds up the weights that went into one side, and dividing by it keeps the sum
        // within -1 to 1. For six channels it is 1 + 0.7071 + 0.7071 = 2.4142, so all of them at
        // full level give just 1.0.
        float l = Sample(frame, 0), r = Sample(frame, 1), gain = 1.0f;
        if (channels >= 3)
        {
            const float centre = Sample(frame, 2) * 0.7071f;
            l += centre;
            r += centre;
            gain += 0.7071f;
        }
        // Starts at 4 because channel 3, the low frequency, is left out of the mix. Channels are
        // taken in pairs, so one without a partner is left out as well: with 7 channels, 4 and 5
        // count and 6 does not.
        for (uint32_t channel = 4; channel + 1 < channels; channel += 2)
        {
            l += Sample(frame, channel) * 0.7071f;
            r += Sample(frame, channel + 1) * 0.7071f;
            gain += 0.7071f;
        }
        *left = l / gain;
        *right = r / gain;
    }

    uint32_t rate = 0, channels = 0;
    bool isFloat = true;
    double position = 0.0;
    bool haveLast = false;
    float lastLeft = 0.0f, lastRight = 0.0f;
    // Working space of Convert(), interleaved left and right; kept as a member so its memory is
    // reused from buffer to buffer.
    std::vector<float> stereo;
};

// The decoder's pictures (NV12, I420 or YUY2), their visible part fitted
// into the largest picture messages.h allows and turned into BGRx.
class PictureFormat
{
public:
    // Works out from the media type everything Convert() needs: layout, visible part, output size
    // and colour factors. It has to run again whenever the reader changes the type. All refusals
    // come before the first field is written, so a refused type leaves the earlier one whole.
    bool Set(IMFMediaType* type)
    {
        GUID subtype = GUID_NULL;
        UINT32 width = 0, height = 0;
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            FAILED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height)) || width == 0 ||
            height == 0 || width > 16384 || height > 16384)
        {
            return false;
        }
        if (subtype == MFVideoFormat_NV12)
        {
            layout = Layout::NV12;
        }
        else if (subtype == MFVideoFormat_I420 || subtype == MFVideoFormat_IYUV)
        {
            layout = Layout::I420;
        }
        else if (subtype == MFVideoFormat_YUY2)
        {
            layout = Layout::YUY2;
        }
        else
        {
            return false;
        }
        frameWidth = width;
        frameHeight = height;
        left = top = 0;
        visibleWidth = width;
        visibleHeight = height;
        // Decoders often pad the frame to whole blocks, for example 1920 x 1088 for a picture of
        // 1080 rows, and the aperture names the part to show. It is used only when it lies wholly
        // within the frame; otherwise the whole frame counts as visible.
        MFVideoArea area;
        if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area),
                                    sizeof area, nullptr)) &&
            area.OffsetX.value >= 0 && area.OffsetY.value >= 0 && area.Area.cx > 0 &&
            area.Area.cy > 0 && area.OffsetX.value + area.Area.cx <= static_cast<LONG>(width) &&
            area.OffsetY.value + area.Area.cy <= static_cast<LONG>(height))
        {
            left = static_cast<uint32_t>(area.OffsetX.value);
            top = static_cast<uint32_t>(area.OffsetY.value);
            visibleWidth = static_cast<uint32_t>(area.Area.cx);
            visibleHeight = static_cast<uint32_t>(area.Area.cy);
        }
        UINT32 aspectWide = 1, aspectHigh = 1;
        if (FAILED(MFGetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, &aspectWide, &aspectHigh)) ||
            aspectWide == 0 || aspectHigh == 0)
        {
            // A missing or zero ratio counts as square pixels, which also keeps the division below
            // from dividing by zero.
            aspectWide = aspectHigh = 1;
        }
        // Only the width is corrected for the shape of the pixels: 720 x 576 with a ratio of 16:15
        // is shown as 768 x 576.
        const double shownWidth = static_cast<double>(visibleWidth) * aspectWide / aspectHigh;
        const double shownHeight = visibleHeight;
        // One factor for both sides keeps the proportions, and the 1.0 keeps small pictures from
        // being enlarged.
        const double scale =
            std::min({1.0, kPictureMaxWidth / shownWidth, kPictureMaxHeight / shownHeight});
        // The lower bound matters for extreme shapes: a very wide picture of a few rows could
        // round to a height of 0, by which Convert() would divide.
        outWidth = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(shownWidth * scale)), 1,
                                        kPictureMaxWidth);
        outHeight = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(shownHeight * scale)), 1,
                                         kPictureMaxHeight);
        // The size as the file shows it, for the window to ask back.
        fileWidth = static_cast<uint32_t>(std::lround(shownWidth));
        fileHeight = visibleHeight;
        // Without a stated matrix the height decides: BT.709 from 720 rows up, BT.601 below. A
        // stated matrix other than BT.709 is also treated as BT.601.
        const UINT32 matrix = MFGetAttributeUINT32(type, MF_MT_YUV_MATRIX,
                                                   height >= 720 ? MFVideoTransferMatrix_BT709
                                                                 : MFVideoTransferMatrix_BT601);
        // Limited range, with luma from 16 to 235, is assumed unless the type says the full 0 to
        // 255.
        const bool full = MFGetAttributeUINT32(type, MF_MT_VIDEO_NOMINAL_RANGE,
                                               MFNominalRange_16_235) == MFNominalRange_0_255;
        SetColours(matrix == MFVideoTransferMatrix_BT709, full);
        return true;
    }

    uint32_t Width() const
    {
        return outWidth;
    }
    uint32_t Height() const
    {
        return outHeight;
    }
    uint32_t FileWidth() const
    {
        return fileWidth;
    }
    uint32_t FileHeight() const
    {
        return fileHeight;
    }

    // Converts one picture of `size` bytes, rows `pitch` bytes apart, into
    // `out`; false when the buffer is too small for the picture's size.
    bool Convert(const uint8_t* data, size_t size, LONG pitch, std::vector<uint8_t>& out) const
    {
        const size_t rowBytes = layout == Layout::YUY2 ? frameWidth * 2 : frameWidth;
        // Compared as signed numbers, so a zero or negative pitch is refused along with one
        // shorter than a row.
        if (pitch < static_cast<LONG>(rowBytes))
        {
            return false;
        }
        const size_t lumaBytes = static_cast<size_t>(pitch) * frameHeight;
        const size_t needed = layout == Layout::YUY2   ? lumaBytes
                              : layout == Layout::NV12 ? lumaBytes + lumaBytes / 2
                                                       : lumaBytes + lumaBytes / 2;
        if (size < needed)
        {
            return false;
        }
        out.resize(static_cast<size_t>(outWidth) * outHeight * kPictureBytesPerPixel);
        // Source pixels for each output pixel. Taking these from the visible size and the output
        // size also applies the pixel shape, as the two steps may differ.
        const double stepX = static_cast<double>(visibleWidth) / outWidth;
        const double stepY = static_cast<double>(visibleHeight) / outHeight;
        uint8_t* into = out.data();
        for (uint32_t y = 0; y < outHeight; ++y)
        {
            // Maps the centre of an output pixel to the source, where whole numbers are the
            // centres of samples. At half size, row 0 gives 0.5 * 2 - 0.5 = 0.5, midway between
            // source rows 0 and 1.
            const double sy = top + (y + 0.5) * stepY - 0.5;
            for (uint32_t x = 0; x < outWidth; ++x)
            {
                const double sx = left + (x + 0.5) * stepX - 0.5;
                float luma = 0, blue = 0, red = 0;
                Sample(data, pitch, sx, sy, &luma, &blue, &red);
                Store(luma, blue, red, into);
                into += kPictureBytesPerPixel;
            }
        }
        return true;
    }

private:
    // How the chroma is stored: NV12 has one plane of alternating U and V after the luma, I420 a U
    // plane and then a V plane, and YUY2 mixes both into the luma rows.
    enum class Layout
    {
        NV12,
        I420,
        YUY2
    };

    // Derives the YUV to RGB factors from the shares of red and blue in luma; green's share is
    // what remains. Limited range is stretched as part of the factors: for BT.601 toRed is 1.402 *
    // 255 / 224, about 1.596.
    void SetColours(bool bt709, bool full)
    {
        const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
        lumaOffset = full ? 0.0f : 16.0f;
        lumaScale = full ? 1.0f : 255.0f / 219.0f;
        const float chromaScale = full ? 1.0f : 255.0f / 224.0f;
        toRed = static_cast<float>(2.0 * (1.0 - kr)) * chromaScale;
        toBlue = static_cast<float>(2.0 * (1.0 - kb)) * chromaScale;
        greenFromBlue = static_cast<float>(2.0 * (1.0 - kb) * kb / (1.0 - kr - kb)) * chromaScale;
        greenFromRed = static_cast<float>(2.0 * (1.0 - kr) * kr / (1.0 - kr - kb)) * chromaScale;
    }

    // Blends the four samples around (x, y). `step` is the distance in bytes between neighbours of
    // one plane, so interleaved samples can be read in place: 2 for NV12's chroma, 4 for YUY2's.
    static float Bilinear(const uint8_t* plane, LONG pitch, uint32_t step, uint32_t width,
                          uint32_t height, double x, double y)
    {
        // Positions outside the plane take its edge. They do occur: output pixel 0 of an unscaled
        // picture asks for chroma at -0.25.
        x = std::clamp(x, 0.0, static_cast<double>(width - 1));
        y = std::clamp(y, 0.0, static_cast<double>(height - 1));
        const auto x0 = static_cast<uint32_t>(x), y0 = static_cast<uint32_t>(y);
        // On the last column or row the neighbour is the sample itself, so nothing past the plane
        // is read.
        const uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
        const auto fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
        const uint8_t* row0 = plane + static_cast<size_t>(y0) * pitch;
        const uint8_t* row1 = plane + static_cast<size_t>(y1) * pitch;
        const float top = row0[x0 * step] + (row0[x1 * step] - row0[x0 * step]) * fx;
        const float bottom = row1[x0 * step] + (row1[x1 * step] - row1[x0 * step]) * fx;
        return top + (bottom - top) * fy;
    }

    void Sample(const uint8_t* data, LONG pitch, double x, double y, float* luma, float* blue,
                float* red) const
    {
        const uint32_t chromaWidth = (frameWidth + 1) / 2;
        const uint32_t chromaHeight = (frameHeight + 1) / 2;
        // Chroma sits between the luma samples it covers (MPEG-2's siting
        // horizontally is left, a quarter pixel off: not seen at this size).
        const double cx = (x - 0.5) / 2.0, cy = (y - 0.5) / 2.0;
        // For NV12 and I420 the chroma starts right after the luma rows, counted with the full
        // frame height and not the visible one.
        const uint8_t* chroma = data + static_cast<size_t>(pitch) * frameHeight;
        switch (layout)
        {
        case Layout::NV12:
            *luma = Bilinear(data, pitch, 1, frameWidth, frameHeight, x, y);
            *blue = Bilinear(chroma, pitch, 2, chromaWidth, chromaHeight, cx, cy);
            *red = Bilinear(chroma + 1, pitch, 2, chromaWidth, chromaHeight, cx, cy);
            break;
        case Layout::I420:
        {
            // I420's chroma rows are half as far apart as its luma rows, and the V plane follows
            // all rows of the U plane.
            const LONG half = pitch / 2;
            const uint8_t* v = chroma + static_cast<size_t>(half) * chromaHeight;
            *luma = Bilinear(data, pitch, 1, frameWidth, frameHeight, x, y);
            *blue = Bilinear(chroma, half, 1, chromaWidth, chromaHeight, cx, cy);
            *red = Bilinear(v, half, 1, chromaWidth, chromaHeight, cx, cy);
            break;
        }
        case Layout::YUY2:
            // Y0 U Y1 V: luma every 2 bytes, each chroma every 4, unsited.
            *luma = Bilinear(data, pitch, 2, frameWidth, frameHeight, x, y);
            *blue = Bilinear(data + 1, pitch, 4, chromaWidth, frameHeight, (x - 0.5) / 2.0, y);
            *red = Bilinear(data + 3, pitch, 4, chromaWidth, frameHeight, (x - 0.5) / 2.0, y);
            break;
        }
    }

    // Writes one pixel as blue, green, red and a filler byte. With limited range, luma 16 becomes
    // 0 and 235 becomes 219 * 255 / 219 = 255.
    void Store(float luma, float blue, float red, uint8_t* into) const
    {
        const float y = (luma - lumaOffset) * lumaScale;
        const float u = blue - 128.0f, v = red - 128.0f;
        // Valid YUV values can lie outside what RGB can show, and without the clamp they would
        // wrap around: a little too bright would turn dark.
        const auto clamp = [](float value)
        { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))); };
        into[0] = clamp(y + toBlue * u);
        into[1] = clamp(y - greenFromBlue * u - greenFromRed * v);
        into[2] = clamp(y + toRed * v);
        into[3] = 0xff;
    }

    Layout layout = Layout::NV12;
    uint32_t frameWidth = 0, frameHeight = 0;
    uint32_t left = 0, top = 0, visibleWidth = 0, visibleHeight = 0;
    uint32_t outWidth = 0, outHeight = 0, fileWidth = 0, fileHeight = 0;
    float lumaOffset = 16.0f, lumaScale = 1.0f;
    float toRed = 0, toBlue = 0, greenFromBlue = 0, greenFromRed = 0;
};

// A partial media type that names only the kind and the encoding, leaving the rest for the reader
// to fill in. Null on failure, which both callers check for.
ComPtr<IMFMediaType> Wanted(const GUID& major, const GUID& subtype)
{
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.GetAddressOf())) ||
        FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, major)) ||
        FAILED(type->SetGUID(MF_MT_SUBTYPE, subtype)))
    {
        return nullptr;
    }
    return type;
}

// One selected stream of the reader.
struct Stream
{
    DWORD index = 0;
    bool present = false;
    bool ended = false;
    int64_t last = 0; // the time of what was read last, ns
};

// The file as a sequence of samples, used by the decoder's thread alone. It borrows the byte
// stream and the output, so both must outlive it; Open() must have succeeded before anything is
// read.
class Reading
{
public:
    Reading(IMFByteStream* bytes, MessageTaker& output) : bytes(bytes), output(output) {}

    // The reader on the file's beginning, its streams chosen; false when
    // nothing of the file plays.
    bool Open()
    {
        // The old reader is let go before the byte stream is moved, since Rewind() comes here with
        // a reader still on that stream.
        reader.Reset();
        ComPtr<IMFAttributes> settings;
        if (FAILED(MFCreateAttributes(settings.GetAddressOf(), 1)) ||
            FAILED(bytes->SetCurrentPosition(0)) ||
            FAILED(
                MFCreateSourceReaderFromByteStream(bytes, settings.Get(), reader.GetAddressOf())))
        {
            return false;
        }
        sound = Stream();
        picture = Stream();
        ComPtr<IMFMediaType> native;
        // The reader has no count of its streams; asking for one past the last fails and ends the
        // loop. The first sound and the first video stream are kept, and further ones are ignored.
        for (DWORD index = 0;
             SUCCEEDED(reader->GetNativeMediaType(index, 0, native.ReleaseAndGetAddressOf()));
             ++index)
        {
            GUID major = GUID_NULL;
            native->GetGUID(MF_MT_MAJOR_TYPE, &major);
            Stream& stream = major == MFMediaType_Audio ? sound : picture;
            if ((major == MFMediaType_Audio || major == MFMediaType_Video) && !stream.present)
            {
                stream.index = index;
                stream.present = true;
            }
        }
        // Everything is deselected first, so that streams nobody reads are not decoded or queued
        // up by the reader.
        reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
        // A stream whose format can't be had is dropped rather than failing the file: a film with
        // an unknown picture codec still plays its sound.
        if (sound.present && !ChooseSound())
        {
            sound.present = false;
        }
        if (picture.present && !ChoosePicture())
        {
            picture.present = false;
        }
        for (Stream* each : {&sound, &picture})
        {
            if (each->present)
            {
                reader->SetStreamSelection(each->index, TRUE);
            }
            each->ended = !each->present;
        }
        soundFrames = 0;
        soundBase = -1;
        return sound.present || picture.present;
    }

    // Gives the picture's size as the file shows it, which can be larger than that of the Picture
    // messages.
    Message Streams() const
    {
        Message streams{Kind::Streams};
        streams.hasSound = sound.present;
        streams.hasPicture = picture.present;
        if (picture.present)
        {
            streams.width = pictures.FileWidth();
            streams.height = pictures.FileHeight();
        }
        return streams;
    }

    int64_t Duration() const
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        int64_t length = kNoTime;
        // The limit keeps the conversion to nanoseconds within an int64_t. A source that gives no
        // duration yields kNoTime.
        if (SUCCEEDED(reader->GetPresentationAttribute(
                static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE), MF_PD_DURATION, &value)) &&
            value.vt == VT_UI8 && value.uhVal.QuadPart < (1ULL << 62) / kUnit)
        {
            length = static_cast<int64_t>(value.uhVal.QuadPart) * kUnit;
        }
        PropVariantClear(&value);
        return length;
    }

    // Back to the beginning: the source seeks where it can, else the file
    // is opened again.
    bool Rewind()
    {
        PROPVARIANT start;
        InitPropVariantFromInt64(0, &start);
        // GUID_NULL means that the position is given in units of 100 ns.
        const bool seeked = SUCCEEDED(reader->SetCurrentPosition(GUID_NULL, start));
        PropVariantClear(&start);
        if (!seeked)
        {
            return Open();
        }
        // A stream that had ended can be read again after the seek, while a missing one stays
        // ended.
        for (Stream* each : {&sound, &picture})
        {
            each->ended = !each->present;
            each->last = 0;
        }
        sounds.Reset();
        // The sound clock starts anew: the first sample after the seek sets its base again.
        soundFrames = 0;
        soundBase = -1;
        return true;
    }

    bool Over() const
    {
        return sound.ended && picture.ended;
    }

    // Reads and hands out what comes next; false on an error.
    bool Next(uint32_t serial)
    {
        // The stream that is further behind goes next, sound first when they are level. With sound
        // read up to 2.0 s and picture up to 1.9 s, the picture is read. This keeps the two close
        // together in the output; once one has ended, the other is read alone.
        Stream& stream =
            picture.ended || (!sound.ended && sound.last <= picture.last) ? sound : picture;
        DWORD actual = 0, flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        if (FAILED(reader->ReadSample(stream.index, 0, &actual, &flags, &time,
                                      sample.GetAddressOf())) ||
            (flags & MF_SOURCE_READERF_ERROR))
        {
            return false;
        }
        // Handled before the sample, which is already in the new format and would be misread with
        // the old one.
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED)
        {
            if (!TypeChanged(stream))
            {
                return false;
            }
        }
        // A successful read may bring no sample, for instance at the end of the stream or at a
        // gap.
        if (sample)
        {
            stream.last = std::max<int64_t>(0, time) * kUnit;
            if (&stream == &sound ? !HandSound(sample.Get(), serial)
                                  : !HandPicture(sample.Get(), serial))
            {
                return false;
            }
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM)
        {
            stream.ended = true;
        }
        return true;
    }

private:
    bool ChooseSound()
    {
        // Float comes first as it needs no conversion of samples, then 16-bit integer. A type
        // counts only if SoundFormat accepts what the reader made of it, or else the next one is
        // tried.
        for (const GUID& subtype : {MFAudioFormat_Float, MFAudioFormat_PCM})
        {
            ComPtr<IMFMediaType> type = Wanted(MFMediaType_Audio, subtype);
            if (subtype == MFAudioFormat_PCM && type)
            {
                type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
            }
            if (type && SUCCEEDED(reader->SetCurrentMediaType(sound.index, nullptr, type.Get())) &&
                TypeChanged(sound))
            {
                return true;
            }
        }
        return false;
    }

    bool ChoosePicture()
    {
        // What decoders offer (Wine's source reader inserts no converter to
        // RGB32): converted here, the same everywhere.
        for (const GUID& subtype :
             {MFVideoFormat_NV12, MFVideoFormat_I420, MFVideoFormat_IYUV, MFVideoFormat_YUY2})
        {
            ComPtr<IMFMediaType> type = Wanted(MFMediaType_Video, subtype);
            if (type &&
                SUCCEEDED(reader->SetCurrentMediaType(picture.index, nullptr, type.Get())) &&
                TypeChanged(picture))
            {
                return true;
            }
        }
        return false;
    }

    // Passes the type the reader now delivers to the matching converter. The stream is recognised
    // by its address, so callers must pass the member itself and not a copy.
    bool TypeChanged(const Stream& stream)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(reader->GetCurrentMediaType(stream.index, type.GetAddressOf())))
        {
            return false;
        }
        if (&stream == &picture)
        {
            return pictures.Set(type.Get());
        }
        GUID subtype = GUID_NULL;
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        // Missing values count as 0, which SoundFormat refuses.
        return sounds.Set(MFGetAttributeUINT32(type.Get(), MF_MT_AUDIO_SAMPLES_PER_SECOND, 0),
                          MFGetAttributeUINT32(type.Get(), MF_MT_AUDIO_NUM_CHANNELS, 0),
                          MFGetAttributeUINT32(type.Get(), MF_MT_AUDIO_BITS_PER_SAMPLE, 0),
                          subtype == MFAudioFormat_Float);
    }

    bool HandSound(IMFSample* sample, uint32_t serial)
    {
        ComPtr<IMFMediaBuffer> buffer;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FAILED(sample->ConvertToContiguousBuffer(buffer.GetAddressOf())) ||
            FAILED(buffer->Lock(&data, nullptr, &length)))
        {
            return false;
        }
        converted.clear();
        sounds.Convert(data, length, converted);
        // The converted frames are a copy, so the buffer can be given back before they are sent.
        buffer->Unlock();
        // Only the first sample's own time is used. Later times are counted from the frames handed
        // out, so rounding does not add up and the messages follow each other without gaps: after
        // kSoundRate frames the time is exactly one second past the base.
        if (soundBase < 0)
        {
            soundBase = sound.last;
        }
        const size_t perBuffer = kSoundMaxBytes / sizeof(float);
        // Splits the sound into messages of at most kSoundMaxBytes. When the resampler put out
        // nothing yet, no message is sent.
        for (size_t at = 0; at < converted.size(); at += perBuffer)
        {
            const size_t count = std::min(perBuffer, converted.size() - at);
            const int64_t frames = static_cast<int64_t>(count / kSoundChannels);
            Message message{Kind::Sound};
            message.serial = serial;
            message.time = soundBase + soundFrames * 1000000000 / kSoundRate;
            message.span = frames * 1000000000 / kSoundRate;
            message.size = static_cast<uint32_t>(count * sizeof(float));
            soundFrames += frames;
            output.Take(message, reinterpret_cast<const uint8_t*>(converted.data() + at));
        }
        return true;
    }

    bool HandPicture(IMFSample* sample, uint32_t serial)
    {
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(sample->GetBufferByIndex(0, buffer.GetAddressOf())))
        {
            return false;
        }
        ComPtr<IMF2DBuffer> lines;
        BYTE* data = nullptr;
        LONG pitch = 0;
        DWORD length = 0;
        bool converted = false;
        // The 2D lock is tried first because it tells the real distance between rows. Without it
        // the sample is copied into one plain buffer, and Pitch() works the distance out from the
        // type.
        if (SUCCEEDED(buffer.As(&lines)) && SUCCEEDED(lines->Lock2D(&data, &pitch)))
        {
            // Stays 0 if the length can't be had, and Convert() then refuses the picture as too
            // small.
            DWORD contiguous = 0;
            lines->GetContiguousLength(&contiguous);
            // A picture stored bottom row first has a negative pitch: none of
            // the formats asked for is.
            converted = pitch > 0 && pictures.Convert(data, contiguous, pitch, shown);
            lines->Unlock2D();
        }
        else if (SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.ReleaseAndGetAddressOf())) &&
                 SUCCEEDED(buffer->Lock(&data, nullptr, &length)))
        {
            converted = pictures.Convert(data, length, Pitch(), shown);
            buffer->Unlock();
        }
        if (!converted)
        {
            return false;
        }
        LONGLONG span = 0;
        Message message{Kind::Picture};
        message.serial = serial;
        // Next() has just set this to the time of the sample at hand.
        message.time = picture.last;
        message.span =
            SUCCEEDED(sample->GetSampleDuration(&span)) && span > 0 ? span * kUnit : kNoTime;
        message.width = pictures.Width();
        message.height = pictures.Height();
        message.size = static_cast<uint32_t>(shown.size());
        output.Take(message, shown.data());
        return true;
    }

    // The stride is stored unsigned but meant as signed. If it is missing, zero or negative, the
    // rows are taken as packed: 640 bytes for a width of 640, or 1280 for YUY2.
    LONG Pitch() const
    {
        ComPtr<IMFMediaType> type;
        UINT32 stride = 0;
        if (SUCCEEDED(reader->GetCurrentMediaType(picture.index, type.GetAddressOf())) &&
            SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) &&
            static_cast<LONG>(stride) > 0)
        {
            return static_cast<LONG>(stride);
        }
        GUID subtype = GUID_NULL;
        UINT32 width = 0, height = 0;
        if (type)
        {
            type->GetGUID(MF_MT_SUBTYPE, &subtype);
            MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height);
        }
        return static_cast<LONG>(subtype == MFVideoFormat_YUY2 ? width * 2 : width);
    }

    IMFByteStream* const bytes;
    MessageTaker& output;
    ComPtr<IMFSourceReader> reader;
    Stream sound, picture;
    SoundFormat sounds;
    PictureFormat pictures;
    std::vector<float> converted;
    std::vector<uint8_t> shown;
    int64_t soundBase = -1; // the time of the first sound since the beginning
    int64_t soundFrames = 0;
};
} // namespace

// The thread starts here and waits in Run() for the first Start. Members are initialized in the
// order of their declaration, so whatever Run() uses has to be declared before `thread`.
Decoder::Decoder(HANDLE file, const wchar_t* name, MessageTaker& output)
    : file(file), name(name), output(output), thread([this] { Run(); })
{
}

// Waits for the thread, which may be in the middle of a read or of output.Take(). That call must
// therefore be able to return, and `output` must live until the join is done.
Decoder::~Decoder()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

// Called from outside the decoder's thread; it only leaves word for Run() and does not wait for
// the request to be carried out.
void Decoder::Take(const Message& request, const uint8_t*)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        switch (request.kind)
        {
        case Kind::Start:
            // Start also resumes after Pause and Rewind; `started` itself is never cleared.
            started = true;
            held = false;
            break;
        case Kind::Pause:
            held = true;
            break;
        case Kind::Rewind:
            // A rewind also pauses, so nothing is read from the beginning until the next Start. Of
            // several rewinds that come before the thread gets to them, only the last serial is
            // used.
            held = true;
            rewind = true;
            pendingSerial = request.serial;
            break;
        case Kind::Stop:
            stopping = true;
            break;
        default:
            return; // not a request
        }
    }
    changed.notify_all();
}

void Decoder::Run()
{
    {
        std::unique_lock<std::mutex> hold(lock);
        // The file is not touched before the first Start.
        changed.wait(hold, [&] { return started || stopping; });
        if (stopping)
        {
            // No byte stream has been made on the handle yet, so it is closed here.
            CloseHandle(file);
            return;
        }
    }
    ComPtr<IMFByteStream> bytes;
    // Attach() takes over the reference it is given without adding one.
    bytes.Attach(FileByteStream(file, name));
    if (!bytes)
    {
        // The thread ends with this message; later requests only set flags that nobody reads.
        output.Take(Message{Kind::Error}, nullptr);
        return;
    }
    Reading reading(bytes.Get(), output);
    if (!reading.Open())
    {
        output.Take(Message{Kind::Error}, nullptr);
        return;
    }
    // Streams and Duration go out once, ahead of any sound or picture, and are not repeated after
    // a rewind.
    output.Take(reading.Streams(), nullptr);
    Message duration{Kind::Duration};
    duration.time = reading.Duration();
    output.Take(duration, nullptr);

    uint32_t serial = 0;
    bool told = false; // the End or Error of this serial is sent
    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            // Stopping and rewinding wake the thread even while it is held or has finished;
            // reading goes on only when neither holds it back. After End or Error the thread
            // sleeps here until one of them comes.
            changed.wait(hold, [&] { return stopping || rewind || (!held && !told); });
            if (stopping)
            {
                return;
            }
            if (rewind)
            {
                rewind = false;
                serial = pendingSerial;
                // Unlocked first, as rewinding may open the file anew and Take() should not have
                // to wait for that. `serial` was copied while the lock was held.
                hold.unlock();
                // Success clears the mark left by an earlier End, so that the file can be played
                // again; a failure counts as told.
                told = !reading.Rewind();
                if (told)
                {
                    Message error{Kind::Error};
                    error.serial = serial;
                    output.Take(error, nullptr);
                }
                // Back to the wait, since the rewind left the decoder held and other requests may
                // have come meanwhile.
                continue;
            }
        }
        // Runs without the lock, so a Pause takes effect after the current sample. If a rewind
        // comes in during the read, this sample still carries the old serial.
        const bool read = reading.Next(serial);
        // The last sample's messages have gone out by now, so End comes after all sound and
        // pictures of its serial.
        if (!read || reading.Over())
        {
            Message last{read ? Kind::End : Kind::Error};
            last.serial = serial;
            output.Take(last, nullptr);
            told = true;
        }
    }
}
} // namespace engine
