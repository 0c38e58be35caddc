/*
 * Turns the tap's growing sample count into waits on the event loop, then measures a stretch
 * recorded after the call.
 */
#include "listening.h"
#include "event_loop.h"
#include "failure.h"

#include <algorithm>

void ExpectRecording(const AudioTap& tap)
{
    if (!tap.Running())
    {
        ReportFailure("cannot record the tap");
    }
    // Recording has started once samples of the (silent) sink come in.
    (void)WaitFor([&] { return tap.Samples() > 441; }, 10000, "the tap's first samples");
}

double PeakSoon(const AudioTap& tap, int settleMs, int lengthMs)
{
    // At 44.1 samples a millisecond, 400 ms is 17640; dividing last keeps the fraction until the
    // end.
    const size_t from = tap.Samples() + static_cast<size_t>(settleMs) * 441 / 10;
    const size_t count = static_cast<size_t>(lengthMs) * 441 / 10;
    (void)WaitFor([&] { return tap.Samples() >= from + count; }, 10000,
                  "the sink to deliver the samples asked for");
    return std::max(tap.Peak(from, count), 0.0);
}
