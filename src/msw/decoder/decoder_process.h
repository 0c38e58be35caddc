// The decoding half's process on Windows (wxVelmora-decoder.exe): one for
// one file, started by the window's process ahead of it with nothing but
// what its command line names, and handed the file once Media Foundation
// runs in it (engine/messages.h). It reads the window's requests from one
// pipe, writes its messages into another, and their payloads into the
// section the window made; when the window lets go of either pipe, it ends.
#pragma once

namespace engine
{
// The program's whole life; returns its exit status.
int RunDecoderProcess();
} // namespace engine
