// What the output half tells the window, on both ports, from its own
// threads; each port's backend posts it on to the window's thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace engine
{
class OutputListener
{
public:
    // The first sound or picture is ready to play.
    virtual void Ready() = 0;
    // Played to the end, or to where the decoding failed; `serial` is the
    // Rewind it belongs to.
    virtual void Ended(uint32_t serial) = 0;
    // The file cannot be played.
    virtual void Refused() = 0;
    // A new picture is due on screen.
    virtual void Picture() = 0;

protected:
    ~OutputListener() = default;
};

enum class Happened
{
    Ready,
    Ended,
    Refused,
    Picture
};

// Hands every notice to Post(), which takes it to the window's thread. One
// picture notice at a time: a video's pictures come faster than a slow
// window may draw them, and each draw shows the latest.
class OutputMessenger : public OutputListener
{
public:
    void Ready() override
    {
        Post(Happened::Ready, 0);
    }
    void Ended(uint32_t serial) override
    {
        Post(Happened::Ended, serial);
    }
    void Refused() override
    {
        Post(Happened::Refused, 0);
    }
    void Picture() override
    {
        if (!pictureTold.exchange(true))
        {
            Post(Happened::Picture, 0);
        }
    }
    // The window has taken the picture notice: the next may come.
    void PictureNoticed()
    {
        pictureTold = false;
    }

protected:
    ~OutputMessenger() = default;
    virtual void Post(Happened what, uint32_t serial) = 0;

private:
    std::atomic<bool> pictureTold{false};
};
} // namespace engine
