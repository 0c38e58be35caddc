#include "event_loop.h"
#include "failure.h"
#ifndef _WIN32
#include "process.h"
#endif

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#ifndef _WIN32
#include <signal.h>
#endif

namespace
{
void RunEventLoopOnce()
{
#ifdef __WXMSW__
    // The toolkit's Windows port hands what a yield finds to the active loop
    // and drops it without one: outside the main loop, one is lent.
    static wxEventLoopBase* const lent = wxTheApp->GetTraits()->CreateEventLoop();
    wxEventLoopBase* const active = wxEventLoopBase::GetActive();
    wxEventLoopActivator activate(active ? active : lent);
#endif
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    // Idle time is when deferred deletions (Destroy()) happen.
    while (wxTheApp->ProcessIdle())
    {
    }
}
} // namespace

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Under valgrind everything runs many times slower.
    static const double scale = std::getenv("WXVELMORA_TIMEOUT_SCALE")
                                    ? std::atof(std::getenv("WXVELMORA_TIMEOUT_SCALE"))
                                    : 1.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(timeoutMs * scale));
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        RunEventLoopOnce();
        wxMilliSleep(5);
    }
    return true;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs, const std::string& what)
{
    const bool held = WaitFor(condition, timeoutMs);
    if (!held)
    {
        ReportFailure("waited " + std::to_string(timeoutMs) + " ms for " + what);
    }
    return held;
}

bool WaitForEvent(const std::function<bool()>& condition, const std::string& what)
{
    const bool held = WaitFor(condition, kSafetyNetMs);
    if (!held)
    {
        ReportFailure(what + " never happened (waited " + std::to_string(kSafetyNetMs / 1000) +
                      " s, the safety net)");
    }
    return held;
}

void RunEventLoopFor(int ms)
{
    (void)WaitFor([] { return false; }, ms); // runs out by design
}

#ifndef _WIN32
int WaitForExit(pid_t pid, int timeoutMs, const std::string& what)
{
    int status = -1;
    if (!WaitFor([&] { return HasEnded(pid, &status); }, timeoutMs, what))
    {
        StopProcess(pid, SIGKILL);
        return -1;
    }
    return status;
}
#endif
