/*
 * Carries the link's messages over the launched decoder's two pipes: the file goes first, then
 * Begin() gets the shared view, and the destructor closes everything.
 */
#include "decoder_client.h"

#include <mutex>

namespace engine
{
DecoderClient::DecoderClient(const LaunchedDecoder& started, HANDLE file, const std::wstring& name,
                             MessageTaker& output)
    : DecoderLink(output), decoder(started)
{
    // The process is checked first, since HandOver() duplicates the file's handle into it.
    if (!decoder.process || !HandOver(decoder, file, name))
    {
        Fail();
        return;
    }
    Begin(decoder.shared);
}

DecoderClient::~DecoderClient()
{
    Finish();
    // Comes last: it closes the pipes and unmaps the view that Receive(), Send() and the link use.
    EndDecoder(&decoder);
}

bool DecoderClient::Receive(Message* message)
{
    auto* at = reinterpret_cast<uint8_t*>(message);
    DWORD left = sizeof *message;
    while (left > 0)
    {
        DWORD read = 0;
        // A byte pipe may return part of a message: after 10 bytes, the next read asks for the
        // remainder.
        if (!ReadFile(decoder.messages, at, left, &read, nullptr) || read == 0)
        {
            return false;
        }
        at += read;
        left -= read;
    }
    return true;
}

bool DecoderClient::Send(const Message& message)
{
    std::lock_guard<std::mutex> hold(sending);
    DWORD written = 0;
    // The pipe is PIPE_NOWAIT, so a full one can report success with nothing written; the count
    // turns that into false.
    return decoder.requests &&
           WriteFile(decoder.requests, &message, sizeof message, &written, nullptr) &&
           written == sizeof message;
}

void DecoderClient::End()
{
    // Its end of the messages' pipe goes with it, and Receive() returns.
    if (decoder.process)
    {
        TerminateProcess(decoder.process, 1);
    }
}
} // namespace engine
