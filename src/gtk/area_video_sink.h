// A GStreamer video sink that shrinks frames to the media area before GTK's
// GL sink draws them.
#pragma once

// Registers the sink ("wxvelmoraareasink") with GStreamer's automatic choice,
// in this process only. GStreamer must be started.
void OfferAreaVideoSink();
