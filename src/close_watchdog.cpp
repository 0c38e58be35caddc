/*
 * Gives a closing window a limited time by running a thread that waits on a condition variable.
 * Disarming clears the flag and wakes it; otherwise the thread ends the whole process.
 */
#include "close_watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

struct CloseWatchdog::Timer
{
    mutable std::mutex Mutex;
    std::condition_variable Woken;
    bool Pending = false;
    std::thread Thread;
};

CloseWatchdog::CloseWatchdog() : Running(std::make_unique<Timer>()) {}

CloseWatchdog::~CloseWatchdog()
{
    Disarm();
}

void CloseWatchdog::Arm()
{
    Timer& timer = *Running;
    std::lock_guard<std::mutex> lock(timer.Mutex);
    // Joinable means armed; assigning over a joinable thread would call std::terminate.
    if (timer.Thread.joinable())
    {
        return;
    }
    timer.Pending = true;
    timer.Thread = std::thread(
        [&timer]
        {
            std::unique_lock<std::mutex> lock(timer.Mutex);
            // False only if Pending is still set after 700 ms; spurious wakeups just wait on.
            if (!timer.Woken.wait_for(lock, kGrace, [&timer] { return !timer.Pending; }))
            {
                // The window is gone from the screen and nothing is left to
                // save: end as the main loop would have, with status 0.
                std::fflush(nullptr);
                // Skips static destructors and atexit handlers, hence the flush before it.
                _exit(0);
            }
        });
}

bool CloseWatchdog::Armed() const
{
    std::lock_guard<std::mutex> lock(Running->Mutex);
    return Running->Thread.joinable();
}

void CloseWatchdog::Disarm()
{
    Timer& timer = *Running;
    {
        std::lock_guard<std::mutex> lock(timer.Mutex);
        timer.Pending = false;
    }
    timer.Woken.notify_all();
    if (timer.Thread.joinable())
    {
        // Joined with the mutex released: the woken thread must retake it to leave wait_for.
        timer.Thread.join();
    }
}
