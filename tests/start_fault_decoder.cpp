// The decoder program for the tests of a decoder's start: before it starts
// as the player's own does, it does what the first line of
// "decoder-starts.txt" beside it says, and takes that line away. A test
// copies the player beside it, so that the player starts it for each file.
//   slow             waits past the time the window waits for a start
//   dll-init-failed  ends as a process whose libraries failed to start
//   access-violation ends as a process that crashed
//   dies             ends by itself with an ordinary status
// A line ends each decoder's start; no line left, or no file, starts it as
// usual. Only a test build has it: the player ships its own decoder.
#include "msw/decoder/decoder_process.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::filesystem::path Beside(const wchar_t* name)
{
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).replace_filename(name);
}

// The script's first line, taken out of it.
std::string NextStart()
{
    const std::filesystem::path script = Beside(L"decoder-starts.txt");
    std::ifstream in(script);
    std::string first, rest, line;
    std::getline(in, first);
    while (std::getline(in, line))
    {
        rest += line + "\n";
    }
    in.close();
    std::ofstream(script, std::ios::trunc) << rest;
    return first;
}
} // namespace

int main()
{
    const std::string start = NextStart();
    if (start == "slow")
    {
        // Well past the window's limit for a start, which gives it up.
        Sleep(30000);
    }
    else if (start == "dll-init-failed")
    {
        ExitProcess(0xC0000142); // STATUS_DLL_INIT_FAILED
    }
    else if (start == "access-violation")
    {
        ExitProcess(0xC0000005); // STATUS_ACCESS_VIOLATION
    }
    else if (start == "dies")
    {
        ExitProcess(1);
    }
    return engine::RunDecoderProcess();
}
