/*
 * Sound and pictures pass through two bounded queues to two threads: one writes to the sound
 * device, the other picks the picture to show. Take() runs on the decoding half's threads, fills
 * the queues and blocks while one is full, while the window's calls change what is wanted, the
 * clocks and the serial. They share `lock` and one condition variable, so a change that a waiter
 * looks for is made with the lock held and followed by notify_all(). The phase goes from Waiting
 * to Built once the streams are known, and to Over on a failure or at Shutdown().
 */
#include "output.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace engine
{
namespace
{
// Half a second of sound and six pictures are queued ahead of what plays:
// the decoding half is held back beyond that.
constexpr int64_t kSoundQueueNs = 500000000;
constexpr size_t kPictureQueue = 6;
// The device's buffer: short, so that the first sound comes soon.
constexpr REFERENCE_TIME kDeviceBuffer = 400000; // 40 ms, in 100 ns
// How often the threads look again while they play.
constexpr auto kTick = std::chrono::milliseconds(10);

// Windows 8's flags: the device converts the one sound format to its own.
constexpr DWORD kConvert = 0x80000000 | 0x08000000; // AUTOCONVERTPCM, SRC_DEFAULT_QUALITY

// Multiplies before it divides, which keeps the fraction of a second; the result is rounded down
// to a whole ns. The product fits 64 bits up to about 9.2 billion frames.
int64_t FramesToNs(int64_t frames)
{
    return frames * 1000000000 / kSoundRate;
}

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, which MinGW-w64 has only in a library
// of its own.
constexpr GUID kFloatSamples = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

WAVEFORMATEXTENSIBLE SoundFormat()
{
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = kSoundChannels;
    format.Format.nSamplesPerSec = kSoundRate;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = kSoundBytesPerFrame;
    format.Format.nAvgBytesPerSec = kSoundRate * kSoundBytesPerFrame;
    // Counts only the bytes after the WAVEFORMATEX part: 40 - 18 = 22.
    format.Format.cbSize = sizeof(format) - sizeof(format.Format);
    format.Samples.wValidBitsPerSample = 32;
    format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    format.SubFormat = kFloatSamples;
    return format;
}
} // namespace

// The sound device is made while the decoder starts, not after it.
Output::Output(double volume, Listener& listener)
    : listener(listener), volume(volume), soundThread([this] { FeedTheDevice(); })
{
}

Output::~Output()
{
    // Must come before the joins: both threads loop until they see `closing`. The picture thread
    // exists only once a file's streams were accepted, hence joinable() below.
    Shutdown();
    for (std::thread* each : {&soundThread, &pictureThread})
    {
        if (each->joinable())
        {
            each->join();
        }
    }
}

void Output::Attach(MessageTaker& decoding)
{
    decoder = &decoding;
    decoder->Take(Message{Kind::Start}, nullptr);
}

void Output::Shutdown()
{
    {
        // Both are set under the lock, so that no thread can test its condition, miss the change
        // and then sleep through the notice. Over alone would not end the threads, since after a
        // failure they still play out the queues.
        std::lock_guard<std::mutex> hold(lock);
        phase = Phase::Over;
        closing = true;
    }
    changed.notify_all();
}

bool Output::Playable() const
{
    // Called with the lock held. Over still plays when the failure came after the file was ready;
    // a refused file has `failed` false and plays nothing.
    return !closing && (phase == Phase::Built || (phase == Phase::Over && failed && ready));
}

void Output::Take(const Message& message, const uint8_t* payload)
{
    std::unique_lock<std::mutex> hold(lock);
    if (phase == Phase::Over)
    {
        return;
    }
    // A message sent before a rewind carries an older serial. With `serial` now 1, a sound of
    // serial 0 is still checked, and faulted if malformed, but is then dropped.
    const bool current = message.serial == serial;
    // Assumed until a case clears it, so each early `break` below ends in Fault().
    bool fault = true;
    switch (message.kind)
    {
    case Kind::Streams:
        // Accepted once: a second Streams message finds the phase Built and is a fault.
        if (phase != Phase::Waiting || !KeepsTheLimits(message))
        {
            break;
        }
        hasSound = message.hasSound;
        hasPicture = message.hasPicture;
        fileWidth = static_cast<int>(message.width);
        fileHeight = static_cast<int>(message.height);
        phase = Phase::Built;
        // Started for a file without pictures too, since this thread also tells the end. It needs
        // the lock first, so it does nothing until this call returns.
        pictureThread = std::thread([this] { ShowPictures(); });
        changed.notify_all();
        return;
    case Kind::Duration:
        if (!KeepsTheLimits(message))
        {
            break;
        }
        duration = message.time;
        return;
    case Kind::Sound:
        // The sound device is opened at kSoundRate, the Windows decoder's.
        if (phase != Phase::Built || !hasSound || !KeepsTheLimits(message) ||
            (message.rate != 0 && message.rate != kSoundRate) || (current && endTaken))
        {
            break;
        }
        fault = false;
        if (current)
        {
            // Waiting lets go of the lock. The limit is tested before the sound is added, so one
            // message may pass it: with 490 ms queued, 100 ms more makes 590, and the next one
            // waits until less than 500 is left.
            changed.wait(hold,
                         [&]
                         {
                             return phase == Phase::Over || message.serial != serial ||
                                    soundQueued < kSoundQueueNs;
                         });
            // The wait may have ended through a rewind or a shutdown rather than for room; this
            // sound is then out of date, which is no fault.
            if (phase == Phase::Over || message.serial != serial)
            {
                return;
            }
            Sound sound{message.time, std::vector<float>(message.size / sizeof(float))};
            std::memcpy(sound.samples.data(), payload, message.size);
            if (soundBase < 0)
            {
                // The first sound's own time is where the clock starts, so a file whose sound
                // begins at 20 ms is at 20 ms before anything has played.
                soundBase = message.time;
            }
            soundQueued += FramesToNs(message.size / kSoundBytesPerFrame);
            sounds.push_back(std::move(sound));
            BecomeReady();
        }
        break;
    case Kind::Picture:
        if (phase != Phase::Built || !hasPicture || !KeepsTheLimits(message) ||
            (current && endTaken))
        {
            break;
        }
        fault = false;
        if (current)
        {
            changed.wait(hold,
                         [&]
                         {
                             return phase == Phase::Over || message.serial != serial ||
                                    pictures.size() < kPictureQueue;
                         });
            if (phase == Phase::Over || message.serial != serial)
            {
                return;
            }
            pictures.push_back(Shown{message.time, message.width, message.height,
                                     std::vector<uint8_t>(payload, payload + message.size)});
            BecomeReady();
        }
        break;
    case Kind::End:
        if (phase != Phase::Built)
        {
            break;
        }
        fault = false;
        // A second End for the same serial is ignored, not a fault.
        if (current && !endTaken)
        {
            endTaken = true;
            BecomeReady();
        }
        break;
    default:
        break; // an error, or a request, which is nothing the decoding half sends
    }
    if (fault)
    {
        // Fault() takes the same mutex, which cannot be locked twice by one thread.
        hold.unlock();
        Fault();
        return;
    }
    changed.notify_all();
}

// With the lock held.
void Output::BecomeReady()
{
    if (ready)
    {
        return;
    }
    // Each stream the file has must have given something. `anyShown` counts because the picture
    // thread may take the first picture off the queue before any sound arrives. The End settles it
    // for a stream that gives nothing.
    const bool sound = !hasSound || !sounds.empty();
    const bool picture = !hasPicture || !pictures.empty() || anyShown;
    if (endTaken || (sound && picture))
    {
        ready = true;
        // Told with the lock held, once for this object: `ready` is not cleared by a rewind. A
        // listener that called Position() or Play() from here would deadlock.
        listener.Ready();
    }
}

// The decoding failed or broke its word: what is queued plays out; a file
// not yet ready to play is refused.
void Output::Fault()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // A later fault changes nothing, so Refused() is told at most once.
        if (phase == Phase::Over)
        {
            return;
        }
        if (ready && phase == Phase::Built)
        {
            // Nothing more is taken from this decoding, but the queues play.
            endTaken = true;
            failed = true;
            phase = Phase::Over;
            changed.notify_all();
            return;
        }
        phase = Phase::Over;
        changed.notify_all();
    }
    // Outside the lock, unlike the listener's other notices.
    listener.Refused();
}

// With the lock held: the time played to, in ns.
int64_t Output::Now() const
{
    // With sound, time is what the device has played: a base of 20 ms and 300 ms played give 320
    // ms.
    if (hasSound)
    {
        return soundBase < 0 ? 0 : soundBase + soundPlayed;
    }
    return ownClock + (ownRunning ? (Clock::now() - ownSince) / std::chrono::nanoseconds(1) : 0);
}

// The sound thread's whole life: opens the device, waits to learn whether the file has sound, then
// tops up the device's buffer and moves the sound clock at each turn. The device's interfaces are
// used on this thread alone; other threads leave it flags and values under the lock.
void Output::FeedTheDevice()
{
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ComPtr<IMMDeviceEnumerator> devices;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioRenderClient> render;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEXTENSIBLE format = SoundFormat();
    UINT32 bufferFrames = 0;
    const auto initialise = [&](DWORD flags)
    {
        return SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                            AUDCLNT_STREAMFLAGS_EVENTCALLBACK | flags,
                                            kDeviceBuffer, 0, &format.Format, nullptr));
    };
    bool made =
        event &&
        SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                   IID_PPV_ARGS(devices.GetAddressOf()))) &&
        SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, device.GetAddressOf())) &&
        SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(client.GetAddressOf())));
    // Windows 7 converts nothing: there the device's own format must be ours.
    made = made && (initialise(kConvert) || initialise(0)) &&
           SUCCEEDED(client->SetEventHandle(event)) &&
           SUCCEEDED(client->GetBufferSize(&bufferFrames)) &&
           SUCCEEDED(client->GetService(IID_PPV_ARGS(render.GetAddressOf())));
    {
        // Kept only for a file with sound.
        std::unique_lock<std::mutex> hold(lock);
        // Ends at the Streams message, a refusal or a shutdown. Without sound `made` turns false,
        // the loop is skipped and the device is let go at once.
        changed.wait(hold, [&] { return phase != Phase::Waiting || closing; });
        made = made && hasSound && !closing;
        if (hasSound && !made && !closing)
        {
            hold.unlock();
            Fault(); // no sound device: as a decoding that failed
        }
    }
    int64_t written = 0; // frames, since the beginning
    bool running = false;
    Clock::time_point last = Clock::now();
    while (made)
    {
        // Waits without the lock. A stopped device does not signal the event, so the time limit is
        // what lets this loop notice Play(), a rewind or the shutdown.
        WaitForSingleObject(event, static_cast<DWORD>(kTick.count()));
        std::unique_lock<std::mutex> hold(lock);
        if (closing)
        {
            break;
        }
        if (deviceReset)
        {
            // Reset() works only on a stopped stream. It drops what the device still holds, so the
            // count of frames written starts again from 0 with it.
            client->Stop();
            client->Reset();
            running = false;
            written = 0;
            deviceReset = false;
        }
        const bool play = wanted == Wanted::Playing && Playable();
        UINT32 padding = 0;
        if (FAILED(client->GetCurrentPadding(&padding)))
        {
            hold.unlock();
            Fault();
            break;
        }
        if (play)
        {
            // The padding is what was written but not yet played: 1920 frames of buffer with 1440
            // waiting leave room for 480. The min() keeps the unsigned subtraction from wrapping.
            UINT32 room = bufferFrames - std::min(padding, bufferFrames);
            BYTE* into = nullptr;
            while (room > 0 && !sounds.empty())
            {
                Sound& front = sounds.front();
                // `soundDone` counts samples, not frames: with two channels, 1000 samples of which
                // 200 are done leave 400 frames. A sound larger than the room is finished in later
                // turns.
                const auto frames = std::min<UINT32>(
                    room, static_cast<UINT32>((front.samples.size() - soundDone) / kSoundChannels));
                if (FAILED(render->GetBuffer(frames, &into)))
                {
                    break;
                }
                auto* samples = reinterpret_cast<float*>(into);
                // Volume is applied as samples are written, so a change is heard only after what
                // the device already holds.
                const float gain = static_cast<float>(volume);
                for (UINT32 i = 0; i < frames * kSoundChannels; ++i)
                {
                    samples[i] = front.samples[soundDone + i] * gain;
                }
                render->ReleaseBuffer(frames, 0);
                soundDone += frames * kSoundChannels;
                // Rounded down for each piece, the subtractions can never exceed what Take() added
                // for the whole sound, so the count does not go below 0.
                soundQueued -= FramesToNs(frames);
                written += frames;
                padding += frames;
                room -= frames;
                if (soundDone == front.samples.size())
                {
                    sounds.pop_front();
                    soundDone = 0;
                }
            }
            // Started after the buffer is filled, so that playing begins with sound in it. If
            // Start() fails, `running` stays false and the next turn tries again.
            if (!running && SUCCEEDED(client->Start()))
            {
                running = true;
            }
        }
        else if (running)
        {
            // Stop() keeps what the device holds, so playing resumes where it paused.
            client->Stop();
            running = false;
        }
        const Clock::time_point now = Clock::now();
        const int64_t played = FramesToNs(written - static_cast<int64_t>(padding));
        // Where the sound has run out (a gap, or sound shorter than the
        // picture), time goes on as the system's clock has it.
        if (running && sounds.empty() && padding == 0 && played == soundPlayed)
        {
            soundPlayed += (now - last) / std::chrono::nanoseconds(1);
            written = soundPlayed * kSoundRate / 1000000000;
        }
        else
        {
            // The clock never steps back here, even if the device reports less played than before.
            soundPlayed = std::max(soundPlayed, played);
        }
        last = now;
        // An empty queue is not enough: the device may still be playing its last frames, and the
        // end is told only after them.
        soundDrained = endTaken && sounds.empty() && padding == 0;
        hold.unlock();
        changed.notify_all();
    }
    if (client)
    {
        client->Stop();
    }
    // Released by hand because the pointers' destructors would run after CoUninitialize(), too
    // late for COM objects.
    render.Reset();
    client.Reset();
    device.Reset();
    devices.Reset();
    if (event)
    {
        CloseHandle(event);
    }
    if (com)
    {
        CoUninitialize();
    }
}

// Holds the lock except while it waits, so the listener's Picture() and Ended() are told with it
// held and must not call back into what takes it.
void Output::ShowPictures()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        if (closing)
        {
            return;
        }
        const bool playing = wanted == Wanted::Playing && Playable();
        bool show = false;
        Shown due;
        if (Playable() && !pictures.empty())
        {
            // After a rewind the first picture waits for Play(); the one shown last stays in
            // `shown` until then.
            if (!anyShown && wanted != Wanted::Rewound)
            {
                // The first picture shows before the file plays.
                due = std::move(pictures.front());
                pictures.pop_front();
                show = true;
            }
            else if (playing)
            {
                const int64_t now = Now();
                // Only the latest picture due is shown. At 100 ms, with pictures for 40, 80 and
                // 120 ms queued, 40 is dropped, 80 shows and 120 stays.
                while (!pictures.empty() && pictures.front().time <= now)
                {
                    due = std::move(pictures.front());
                    pictures.pop_front();
                    show = true;
                }
            }
        }
        if (show)
        {
            anyShown = true;
            {
                // A lock of its own lets the window copy a picture without holding up the queues.
                // It is taken inside `lock`, and that order must be kept.
                std::lock_guard<std::mutex> shownHold(shownLock);
                shown = std::move(due);
            }
            changed.notify_all();
            listener.Picture();
        }
        // Told once for each serial, which goes with the notice. Without sound the end comes as
        // soon as the last picture is shown.
        if (playing && endTaken && !endTold && pictures.empty() && (!hasSound || soundDrained))
        {
            endTold = true;
            listener.Ended(serial);
        }
        if (playing)
        {
            // Pictures fall due by time alone, which nobody announces, so this looks again each
            // tick. While not playing, only a notified change can matter.
            changed.wait_for(hold, kTick);
        }
        else
        {
            changed.wait(hold);
        }
    }
}

void Output::Play()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = Wanted::Playing;
        // A second Play() must not move `ownSince`, or the time run since the first would be lost.
        if (!ownRunning)
        {
            ownSince = Clock::now();
            ownRunning = true;
        }
    }
    changed.notify_all();
    if (decoder)
    {
        decoder->Take(Message{Kind::Start}, nullptr);
    }
}

void Output::Pause()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = Wanted::Paused;
        if (ownRunning)
        {
            // Adds the stretch just played to the earlier ones: 3 s, a pause, then 2 s more make 5
            // s.
            ownClock += (Clock::now() - ownSince) / std::chrono::nanoseconds(1);
            ownRunning = false;
        }
    }
    changed.notify_all();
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
        wanted = Wanted::Rewound;
        // The new serial is set together with the emptied queues, so nothing from before the
        // rewind can enter them afterwards. The request carries the same number to the decoding
        // half.
        rewind.serial = ++serial;
        endTaken = false;
        endTold = false;
        soundDrained = false;
        // Drops what is queued and lets a decoding half blocked on a full
        // queue go; what it hands over until the rewind is done is dropped
        // by its serial.
        sounds.clear();
        soundDone = 0;
        soundQueued = 0;
        soundBase = -1;
        soundPlayed = 0;
        // Left to the sound thread, which does it at its next turn.
        deviceReset = true;
        pictures.clear();
        anyShown = false;
        ownClock = 0;
        ownRunning = false;
    }
    changed.notify_all();
    if (decoder)
    {
        decoder->Take(rewind, nullptr);
    }
}

void Output::SetVolume(double level)
{
    std::lock_guard<std::mutex> hold(lock);
    volume = level;
}

int64_t Output::Position() const
{
    std::lock_guard<std::mutex> hold(lock);
    // `ready` outlives a rewind, so it is `wanted` that gives 0 until Play().
    return wanted == Wanted::Rewound || !ready ? 0 : Now();
}

void Output::PictureSize(int* width, int* height) const
{
    std::lock_guard<std::mutex> hold(lock);
    *width = fileWidth;
    *height = fileHeight;
}

bool Output::Picture(std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) const
{
    // Takes only `shownLock`, so it does not wait for the threads that hold `lock`.
    std::lock_guard<std::mutex> hold(shownLock);
    if (shown.pixels.empty())
    {
        return false;
    }
    *pixels = shown.pixels;
    *width = shown.width;
    *height = shown.height;
    return true;
}
} // namespace engine
