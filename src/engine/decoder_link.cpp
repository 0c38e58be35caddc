/*
 * Relays between a decoder and the output half with four threads. One receives messages and copies
 * each payload out of the shared memory, one per part hands sound or pictures on, and one times
 * the decoder's silence. A single mutex guards the flags they share, and is let go before the
 * output half or the port is called, since those calls may block. Begin comes before Finish, which
 * joins the threads; Fail may come from several threads but acts once.
 */
#include "engine/decoder_link.h"

#include <chrono>

namespace engine
{
namespace
{
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

DecoderLink::DecoderLink(MessageTaker& output) : output(output), heard(Now()) {}

DecoderLink::~DecoderLink() = default;

void DecoderLink::Begin(const uint8_t* view)
{
    // Set before the threads start, so they read it without the lock.
    shared = view;
    heard = Now();
    reader = std::thread([this] { Read(); });
    watcher = std::thread([this] { Watch(); });
    sound.thread = std::thread([this] { Hand(sound); });
    picture.thread = std::thread([this] { Hand(picture); });
}

void DecoderLink::Finish()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set before End(): the reader's failing Receive() then leads to a Fail() that tells the
        // output half nothing.
        closing = true;
    }
    WakeAll();
    End();
    for (std::thread* each : {&reader, &watcher, &sound.thread, &picture.thread})
    {
        if (each->joinable())
        {
            each->join();
        }
    }
}

void DecoderLink::WakeAll()
{
    for (std::condition_variable* each : {&sound.filled, &picture.filled, &drained, &stopping})
    {
        each->notify_all();
    }
}

void DecoderLink::Take(const Message& request, const uint8_t*)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        expected = request.kind == Kind::Start;
        // A long pause is not counted as silence: the limit runs anew from the request.
        heard = Now();
        if (request.kind == Kind::Rewind)
        {
            ended = false;
        }
    }
    if (!Send(request))
    {
        Fail();
    }
}

void DecoderLink::Read()
{
    for (;;)
    {
        Message message;
        if (!Receive(&message))
        {
            Fail(); // gone, or not a message
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            if (closing)
            {
                return;
            }
            heard = Now();
        }
        switch (message.kind)
        {
        case Kind::Streams:
        case Kind::Duration:
            output.Take(message, nullptr);
            break;
        case Kind::End:
        case Kind::Error:
        {
            // After what came before it: the decoder does not wait for its
            // last sound or picture to be taken before it tells its end.
            std::unique_lock<std::mutex> hold(lock);
            // Set before the wait, so that Watch() does not take the quiet after an End for a
            // hang.
            ended = true;
            drained.wait(hold, [&] { return (!sound.busy && !picture.busy) || closing; });
            if (closing)
            {
                return;
            }
        }
            output.Take(message, nullptr);
            break;
        case Kind::Sound:
        case Kind::Picture:
        {
            Part& part = message.kind == Kind::Sound ? sound : picture;
            std::unique_lock<std::mutex> hold(lock);
            // One message of a part at a time, within the part.
            if (part.busy || message.size > part.capacity)
            {
                hold.unlock();
                Fail();
                return;
            }
            // The size check keeps this inside the part: a picture of 115520 bytes from offset
            // 384000 ends at 499520, which is kSharedBytes.
            part.payload.assign(shared + part.offset, shared + part.offset + message.size);
            part.message = message;
            part.busy = true;
            part.filled.notify_one();
            break;
        }
        default:
            Fail();
            return;
        }
    }
}

// Reads the part's message and payload without the lock: while busy is set, Read() fails rather
// than overwrite them.
void DecoderLink::Hand(Part& part)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            part.filled.wait(hold, [&] { return part.busy || closing; });
            if (closing)
            {
                return;
            }
        }
        // Held here while the output's queue is full.
        output.Take(part.message, part.payload.data());
        {
            std::lock_guard<std::mutex> hold(lock);
            // Cleared before the Taken goes out, as the decoder may answer it at once with the
            // part's next message, which Read() refuses while busy.
            part.busy = false;
            heard = Now();
        }
        drained.notify_one();
        if (!Send(Message{part.taken}))
        {
            Fail();
        }
    }
}

// Silent while it should speak: hung, spinning, or stopped.
void DecoderLink::Watch()
{
    std::unique_lock<std::mutex> hold(lock);
    while (!closing && !failed)
    {
        // A spurious wake only checks early. Last heard at 1000 ms, a decoder is failed at the
        // first check past 6000, so by about 6250.
        stopping.wait_for(hold, std::chrono::milliseconds(250));
        if (!closing && expected && !ended && !sound.busy && !picture.busy &&
            Now() - heard > kQuietLimitMs)
        {
            // Fail() takes this lock itself.
            hold.unlock();
            Fail();
            return;
        }
    }
}

void DecoderLink::Fail()
{
    if (failed.exchange(true))
    {
        return;
    }
    End();
    bool quiet;
    {
        std::lock_guard<std::mutex> hold(lock);
        quiet = closing;
    }
    // Lets Watch() see failed; the part threads wait on until closing.
    WakeAll();
    if (!quiet)
    {
        // As a decoding that failed: refused before it was ready, else the
        // end of what played.
        output.Take(Message{Kind::Error}, nullptr);
    }
}
} // namespace engine
