// The audio tap as tests listen with it, the event loop running meanwhile.
#pragma once

#include "audio_tap.h"

// A tap that has started recording (a failure when it does not).
void ExpectRecording(const AudioTap& tap);

// Peak absolute amplitude (0.0 to 1.0) of the `lengthMs` that start
// `settleMs` from now: what is heard once a change made just before has gone
// through the sink's buffers.
double PeakSoon(const AudioTap& tap, int settleMs = 400, int lengthMs = 500);

// The level (AudioTap::Level) of the `lengthMs` that start `settleMs` from
// now: how loud a change made just before is heard. PeakSoon() is for what
// must not be heard at all.
double LevelSoon(const AudioTap& tap, int settleMs = 400, int lengthMs = 500);
