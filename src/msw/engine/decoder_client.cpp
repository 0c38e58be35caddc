#include "decoder_client.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>

namespace engine
{
DecoderClient::DecoderClient(HANDLE file, const std::wstring& name, MessageTaker& output)
    : DecoderLink(output)
{
    section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSharedBytes, nullptr);
    // The window's own view is read-only: it reads what a decoder wrote.
    shared =
        section
            ? static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSharedBytes))
            : nullptr;
    const bool made = shared && file && LaunchDecoder(file, name, section, &decoder);
    if (file)
    {
        CloseHandle(file);
    }
    if (!made)
    {
        Fail();
        return;
    }
    Begin(shared);
}

DecoderClient::~DecoderClient()
{
    Finish();
    for (HANDLE each : {decoder.process, decoder.job, decoder.requests, decoder.messages, section})
    {
        if (each)
        {
            CloseHandle(each);
        }
    }
    if (shared)
    {
        UnmapViewOfFile(shared);
    }
}

bool DecoderClient::Receive(Message* message)
{
    auto* at = reinterpret_cast<uint8_t*>(message);
    DWORD left = sizeof *message;
    while (left > 0)
    {
        DWORD read = 0;
        if (!ReadFile(decoder.messages, at, left, &read, nullptr) || read == 0)
        {
            SayWhyItEnded();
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
    return decoder.requests &&
           WriteFile(decoder.requests, &message, sizeof message, &written, nullptr) &&
           written == sizeof message;
}

// A decoder whose Media Foundation did not start plays nothing, whatever
// the file: said once, since every file will end so.
void DecoderClient::SayWhyItEnded()
{
    static std::once_flag said;
    DWORD status = 0;
    if (WaitForSingleObject(decoder.process, 200) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(decoder.process, &status) && status == kNoMediaFoundation)
    {
        std::call_once(said,
                       []
                       {
                           std::fputs("wxVelmora: Media Foundation does not start in the decoder "
                                      "process: no file plays\n",
                                      stderr);
                           std::fflush(stderr);
                       });
    }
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
