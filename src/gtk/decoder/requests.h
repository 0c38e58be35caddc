// The window's side of the socket as a decoder reads it: each message the
// window sends goes where it belongs. A Taken frees its part of the shared
// memory at once; Start, Pause, Rewind and Stop go to the decoding in
// their order, on a thread of their own, since a rewind waits for the
// streaming threads, which may wait for a Taken that only the socket's
// reader can deliver. Anything else is no request and is left alone.
#pragma once

#include "decoder.h"
#include "engine/messages.h"
#include "engine/payload_link.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace engine
{
class Requests
{
public:
    Requests(Decoder& decoder, PayloadLink& link);
    // Waits for the request being taken, and drops the rest. A decoder's
    // process ends without it; a test's does not.
    ~Requests();
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    // One message from the window, as it came.
    void Take(const Message& message);

private:
    void Run();

    Decoder& decoder;
    PayloadLink& link;
    std::mutex lock;
    std::condition_variable added;
    std::deque<Message> queue;
    bool ending = false;
    std::thread thread;
};
} // namespace engine
