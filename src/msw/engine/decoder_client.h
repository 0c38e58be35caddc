// The window's side of one decoder process on Windows: hands it its file
// (decoder_launch.h) and carries the protocol (engine/decoder_link.h) over
// two pipes, the payloads in a section the decoder writes and this process
// maps read-only. A decoder is ended by terminating it.
#pragma once

#include "decoder_launch.h"
#include "engine/decoder_link.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace engine
{
class DecoderClient final : public DecoderLink
{
public:
    // The `started` decoder (taken; none: the file fails at once) for
    // `file` (opened read-only, not taken; its leaf name is `name`), whose
    // messages go to `output` from this client's threads.
    DecoderClient(const LaunchedDecoder& started, HANDLE file, const std::wstring& name,
                  MessageTaker& output);
    // Ends the decoder; after the output half's Shutdown(), so that no
    // thread here is held in it.
    ~DecoderClient();

private:
    bool Receive(Message* message) override;
    bool Send(const Message& message) override;
    void End() override;

    LaunchedDecoder decoder;
    std::mutex sending; // the requests' pipe
};
} // namespace engine
