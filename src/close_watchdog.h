// Ends the process when the window is not gone within a grace after the
// close box. An engine stuck in a file system call (a network share that
// stopped answering) never reports its load, and tearing it down waits for
// it; the close box must still end the player.
#pragma once

#include <chrono>
#include <memory>

class CloseWatchdog
{
public:
    // How long a closed window may take to go before the process is ended.
    static constexpr std::chrono::milliseconds kGrace{700};

    CloseWatchdog();
    ~CloseWatchdog();
    CloseWatchdog(const CloseWatchdog&) = delete;
    CloseWatchdog& operator=(const CloseWatchdog&) = delete;

    // Starts the grace; a second call while armed changes nothing.
    void Arm();
    bool Armed() const;
    // Ends the grace: the process goes on.
    void Disarm();

private:
    struct Timer;
    std::unique_ptr<Timer> Running;
};
