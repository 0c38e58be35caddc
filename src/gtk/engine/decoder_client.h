// The window's side of one decoder process (decoder_process.h) on Linux:
// starts it through the decoder server, ahead of its file, hands it the
// file, and carries the protocol (engine/decoder_link.h) over a
// sequenced-packet socket pair, the payloads in a sealed memfd. A decoder
// is ended through its pidfd.
#pragma once

#include "engine/decoder_link.h"
#include "gtk/decoder/decoder_process.h"

#include <cstdint>

namespace engine
{
// The decoder server the clients start their decoders through (what
// StartDecoderServer returned), once, before the first client. What it and
// its decoders write to standard error goes on to this process's, once
// the main loop runs, with control characters taken out.
void UseDecoderServer(const DecoderServer& server);

// Starts the decoder the next file is handed to, unless one waits already:
// forked and confined, holding no file. Once GStreamer runs in the window,
// since the server answers once it runs in the server too.
void PrepareWaitingDecoder();

class DecoderClient final : public DecoderLink
{
public:
    // A decoder for `file` (a descriptor opened read-only, taken and closed
    // here), whose messages go to `output` from this client's threads: the
    // one waiting, if it still runs, or a fresh one.
    DecoderClient(int file, MessageTaker& output);
    // Ends the decoder; after the output half's Shutdown(), so that no
    // thread here is held in it.
    ~DecoderClient();

private:
    bool Receive(Message* message) override;
    bool Send(const Message& message) override;
    void End() override;

    int socket = -1;
    int pidfd = -1;
    const uint8_t* shared = nullptr;
};
} // namespace engine
