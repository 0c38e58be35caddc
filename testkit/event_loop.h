// Waiting inside a toolkit program: the toolkit's event loop (idle
// processing and pending deletions included) runs while a condition is
// waited for, so the program goes on answering its X server.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// Runs the event loop until `condition` holds or `timeoutMs` has passed.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
// The same, and a failure naming `what` when it does not hold in time.
[[nodiscard]] bool WaitFor(const std::function<bool()>& condition, int timeoutMs,
                           const std::string& what);

// How long a wait for something that must happen runs at most: far past
// anything a loaded machine takes, so that it ends only a wait for an event
// that never comes.
constexpr int kSafetyNetMs = 120000;
// Runs the event loop until `condition` holds; when the safety net runs out
// first, a failure names `what` and says so.
[[nodiscard]] bool WaitForEvent(const std::function<bool()>& condition, const std::string& what);

// Runs the event loop for `ms` milliseconds; for checks that something does
// *not* happen.
void RunEventLoopFor(int ms);

#ifndef _WIN32
// Waits for child `pid` to end and returns its wait status; when it does not
// end in time, a failure names `what`, the child is killed and the result is -1.
int WaitForExit(pid_t pid, int timeoutMs, const std::string& what);
#endif
