#include "listening.h"
#include "event_loop.h"
#include "failure.h"

#include <algorithm>
#include <utility>

void ExpectRecording(const AudioTap& tap)
{
    if (!tap.Running())
    {
        ReportFailure("cannot record the tap");
    }
    // Recording has started once samples of the (silent) sink come in.
    (void)WaitFor([&] { return tap.Samples() > 441; }, 10000, "the tap's first samples");
}

namespace
{
// Waits for the `lengthMs` that start `settleMs` from now; where they start
// and how many samples they are.
std::pair<size_t, size_t> Soon(const AudioTap& tap, int settleMs, int lengthMs)
{
    const size_t from = tap.Samples() + static_cast<size_t>(settleMs) * 441 / 10;
    const size_t count = static_cast<size_t>(lengthMs) * 441 / 10;
    (void)WaitFor([&] { return tap.Samples() >= from + count; }, 10000,
                  "the sink to deliver the samples asked for");
    return {from, count};
}
} // namespace

double PeakSoon(const AudioTap& tap, int settleMs, int lengthMs)
{
    const auto [from, count] = Soon(tap, settleMs, lengthMs);
    return std::max(tap.Peak(from, count), 0.0);
}

double LevelSoon(const AudioTap& tap, int settleMs, int lengthMs)
{
    const auto [from, count] = Soon(tap, settleMs, lengthMs);
    return std::max(tap.Level(from, count), 0.0);
}
