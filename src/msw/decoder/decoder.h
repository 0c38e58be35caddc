// The media engine's decoding half on Windows: reads one file through Media
// Foundation's source reader, with the decoders Windows has, and hands out
// its sound and pictures in the formats engine/messages.h fixes, converted
// and scaled here so that they are the same wherever it runs. Media
// Foundation and the C++ library only: no toolkit, nothing of the window.
#pragma once

#include "engine/messages.h"

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace engine
{
class Decoder final : public MessageTaker
{
public:
    // Takes `file`, a handle opened read-only, and closes it when done;
    // `name` is its leaf name. Messages go to `output` from the decoding
    // thread. Nothing is read before the first Start. Media Foundation is
    // started by the caller.
    Decoder(HANDLE file, const wchar_t* name, MessageTaker& output);
    // Stops and waits for the decoding thread.
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The output half's requests: Start, Pause, Rewind, Stop. Never waits.
    void Take(const Message& request, const uint8_t* payload) override;

private:
    void Run();

    HANDLE file;
    const wchar_t* name;
    MessageTaker& output;
    std::mutex lock; // what follows
    std::condition_variable changed;
    bool started = false;  // a first Start came
    bool held = false;     // by a Pause or a Rewind, until the next Start
    bool rewind = false;   // a Rewind waits to be done
    bool stopping = false; // for good
    uint32_t pendingSerial = 0;
    std::thread thread;
};
} // namespace engine
