#include "decoder_client.h"

#include <chrono>
#include <cstdio>
#include <initializer_list>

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

// A message read whole, or nothing: false when the decoder is gone.
bool ReadMessage(HANDLE pipe, Message* message)
{
    auto* at = reinterpret_cast<uint8_t*>(message);
    DWORD left = sizeof *message;
    while (left > 0)
    {
        DWORD read = 0;
        if (!ReadFile(pipe, at, left, &read, nullptr) || read == 0)
        {
            return false;
        }
        at += read;
        left -= read;
    }
    return true;
}
} // namespace

DecoderClient::DecoderClient(HANDLE file, const std::wstring& name, MessageTaker& output)
    : output(output)
{
    section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedBytes, nullptr);
    // The window's own view is read-only: it reads what a decoder wrote.
    shared =
        section
            ? static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSharedBytes))
            : nullptr;
    const bool made = shared && LaunchDecoder(file, name, section, &decoder);
    CloseHandle(file);
    heard = Now();
    if (!made)
    {
        Fail();
        return;
    }
    reader = std::thread([this] { Read(); });
    watcher = std::thread([this] { Watch(); });
    sound.thread = std::thread([this] { Hand(sound); });
    picture.thread = std::thread([this] { Hand(picture); });
}

DecoderClient::~DecoderClient()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    changed.notify_all();
    if (decoder.process)
    {
        // Its end of the messages' pipe goes with it, and the reader
        // returns.
        TerminateProcess(decoder.process, 0);
    }
    for (std::thread* each : {&reader, &watcher, &sound.thread, &picture.thread})
    {
        if (each->joinable())
        {
            each->join();
        }
    }
    for (HANDLE each : {decoder.process, decoder.job, decoder.requests, decoder.messages, section})
    {
        if (each)
        {
            CloseHandle(each);
        }
    }
    if (shared)
    {
        UnmapViewOfFile(shared);
    }
}

void DecoderClient::Take(const Message& request, const uint8_t*)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        expected = request.kind == Kind::Start;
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

bool DecoderClient::Send(const Message& message)
{
    std::lock_guard<std::mutex> hold(sending);
    DWORD written = 0;
    return decoder.requests &&
           WriteFile(decoder.requests, &message, sizeof message, &written, nullptr) &&
           written == sizeof message;
}

void DecoderClient::Read()
{
    for (;;)
    {
        Message message;
        if (!ReadMessage(decoder.messages, &message))
        {
            Fail(); // gone, or cut short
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
            ended = true;
            changed.wait(hold, [&] { return (!sound.busy && !picture.busy) || closing; });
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
            part.payload.assign(shared + part.offset, shared + part.offset + message.size);
            part.message = message;
            part.busy = true;
            changed.notify_all();
            break;
        }
        default:
            Fail();
            return;
        }
    }
}

void DecoderClient::Hand(Part& part)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return part.busy || closing; });
            if (closing)
            {
                return;
            }
        }
        // Held here while the output's queue is full.
        output.Take(part.message, part.payload.data());
        {
            std::lock_guard<std::mutex> hold(lock);
            part.busy = false;
            heard = Now();
        }
        changed.notify_all();
        if (!Send(Message{part.taken}))
        {
            Fail();
        }
    }
}

// Silent while it should speak: hung, spinning, or stopped.
void DecoderClient::Watch()
{
    std::unique_lock<std::mutex> hold(lock);
    while (!closing && !failed)
    {
        changed.wait_for(hold, std::chrono::milliseconds(250));
        if (!closing && expected && !ended && !sound.busy && !picture.busy &&
            Now() - heard > kQuietLimitMs)
        {
            hold.unlock();
            Fail();
            return;
        }
    }
}

void DecoderClient::Fail()
{
    if (failed.exchange(true))
    {
        return;
    }
    if (decoder.process)
    {
        TerminateProcess(decoder.process, 1);
    }
    bool quiet;
    {
        std::lock_guard<std::mutex> hold(lock);
        quiet = closing;
    }
    changed.notify_all();
    if (!quiet)
    {
        // As a decoding that failed: refused before it was ready, else the
        // end of what played.
        output.Take(Message{Kind::Error}, nullptr);
    }
}
} // namespace engine
