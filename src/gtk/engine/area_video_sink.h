// A GStreamer video sink that scales frames to fit the media area's window
// and puts them there with the X image sink.
#pragma once

// Registers the sink ("wxvelmoraareasink") with GStreamer's automatic choice,
// in this process only. GStreamer must be started.
void OfferAreaVideoSink();
