/*
 * Sorts incoming messages between two threads: the caller's passes Taken messages straight to the
 * link, while Run hands queued requests to the decoder one by one.
 */
#include "requests.h"

namespace engine
{
Requests::Requests(Decoder& decoder, PayloadLink& link)
    : decoder(decoder), link(link), thread([this] { Run(); })
{
}

Requests::~Requests()
{
    {
        // Set under the lock, so that Run cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
    }
    added.notify_one();
    thread.join();
}

void Requests::Take(const Message& message)
{
    switch (message.kind)
    {
    case Kind::SoundTaken:
    case Kind::PictureTaken:
        link.Taken(message.kind);
        break;
    case Kind::Start:
    case Kind::Pause:
    case Kind::Rewind:
    case Kind::Stop:
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(message);
        }
        added.notify_one();
        break;
    }
    default:
        break;
    }
}

void Requests::Run()
{
    for (;;)
    {
        Message request;
        {
            std::unique_lock<std::mutex> hold(lock);
            added.wait(hold, [&] { return !queue.empty() || ending; });
            if (ending)
            {
                return;
            }
            request = queue.front();
            queue.pop_front();
        }
        // Called with the lock released, so that Take can go on queueing while a request is slow.
        decoder.Take(request, nullptr);
    }
}
} // namespace engine
