// Times the Windows program under Wine as a user meets it: started as from
// the Start menu, a file chosen in its dialog (a click on "öffnen", the
// path typed, Enter), and from that confirming key the first sound heard at
// the session's tap (at full volume) and the first picture seen in the
// media area; then a
// 1080p video played for 8 s, between two lines on which the caller reads
// the processor time and memory of the window's process and its decoders.
// A fresh program for each file.
// Usage: bench_windows_player.exe PLAYER.exe SONG VIDEO VIDEO-1080P
// Prints one line a figure, "song-sound MS", "video-sound MS" and
// "video-picture MS" (-1 for one not seen in time), then "hd-playing" and,
// 8 s later, "hd-done".
#include "audio_tap.h"
#include "processes_win32.h"
#include "screen_windows.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Polls `condition` every 2 ms for at most `bound` ms; whether it held.
template <class Condition> bool Within(int bound, Condition condition)
{
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < bound)
    {
        if (condition())
        {
            return true;
        }
        Sleep(2);
    }
    return false;
}

void Send(INPUT input)
{
    SendInput(1, &input, sizeof input);
}

void Click(HWND control)
{
    RECT place = {};
    GetWindowRect(control, &place);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = ((place.left + place.right) / 2) * 65535 / (width - 1);
    input.mi.dy = ((place.top + place.bottom) / 2) * 65535 / (height - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    Send(input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(input);
}

void Key(WORD key, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    Send(input);
}

// A character typed as the keyboard types it: its key, with Shift where
// the layout needs it.
void Type(wchar_t character)
{
    const SHORT key = VkKeyScanW(character);
    const bool shift = (key >> 8) & 1;
    if (shift)
    {
        Key(VK_SHIFT, true);
    }
    Key(key & 0xff, true);
    Key(key & 0xff, false);
    if (shift)
    {
        Key(VK_SHIFT, false);
    }
}

class Player
{
public:
    explicit Player(const std::wstring& exe)
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe + L"\"";
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process))
        {
            Within(30000,
                   [&]
                   {
                       for (const TopLevel& each : ViewableTopLevels(process.dwProcessId))
                       {
                           if (each.title == "wxVelmora")
                           {
                               window = reinterpret_cast<HWND>(static_cast<uintptr_t>(each.id));
                           }
                       }
                       return window != nullptr;
                   });
        }
    }
    ~Player()
    {
        if (!process.hProcess)
        {
            return;
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        {
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    bool Shown() const
    {
        return window != nullptr;
    }

    // The volume at full, as the Linux bench has it: the slider clicked and
    // End, until it is at its end.
    void TurnUpFull()
    {
        HWND slider = nullptr;
        EnumChildWindows(
            window,
            [](HWND child, LPARAM found) -> BOOL
            {
                wchar_t name[32] = {};
                GetClassNameW(child, name, 32);
                if (_wcsicmp(name, L"msctls_trackbar32") == 0)
                {
                    *reinterpret_cast<HWND*>(found) = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&slider));
        const auto full = [&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == 100; };
        for (int attempt = 0; slider && attempt < 5 && !full(); ++attempt)
        {
            Click(slider);
            Key(VK_END, true);
            Key(VK_END, false);
            Within(1000, full);
        }
    }

    // Chooses `path` in the dialog, at full volume; when Enter was
    // pressed, or the epoch, and what the tap had recorded then.
    Clock::time_point Open(const std::wstring& path, const AudioTap& tap, size_t* recorded)
    {
        TurnUpFull();
        Click(ControlOf(window, nullptr, L"\u00f6ffnen"));
        // Typed once the dialog's name box has the keyboard.
        TopLevel dialog;
        if (!Within(10000,
                    [&]
                    {
                        if (!FindTopLevel(process.dwProcessId, "Choose a file", &dialog))
                        {
                            return false;
                        }
                        const auto shown =
                            reinterpret_cast<HWND>(static_cast<uintptr_t>(dialog.id));
                        GUITHREADINFO input = {};
                        input.cbSize = sizeof input;
                        wchar_t name[16] = {};
                        return GetGUIThreadInfo(GetWindowThreadProcessId(shown, nullptr), &input) &&
                               input.hwndFocus && GetClassNameW(input.hwndFocus, name, 16) &&
                               _wcsicmp(name, L"Edit") == 0;
                    }))
        {
            return {};
        }
        for (wchar_t each : path)
        {
            Type(each);
        }
        const Clock::time_point confirmed = Clock::now();
        *recorded = tap.Samples();
        Key(VK_RETURN, true);
        Key(VK_RETURN, false);
        return confirmed;
    }

    bool DialogShown() const
    {
        return FindTopLevel(process.dwProcessId, "Choose a file");
    }

    // The media area's place on the screen.
    RECT Area() const
    {
        RECT place = {};
        GetWindowRect(ControlOf(window, nullptr, L"mediaCtrl"), &place);
        return place;
    }

private:
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

// Ms from `confirmed` to the first 10 ms the tap hears, recorded from
// `from` on; -1 when nothing is heard within 10 s.
double FirstSound(const AudioTap& tap, size_t from)
{
    constexpr size_t kBlock = AudioTap::kRate / 100;
    size_t at = from;
    const bool heard = Within(10000,
                              [&]
                              {
                                  while (tap.Samples() >= at + kBlock)
                                  {
                                      if (tap.Peak(at, kBlock) > 0.1)
                                      {
                                          return true;
                                      }
                                      at += kBlock;
                                  }
                                  return false;
                              });
    return heard ? static_cast<double>(at - from) * 1000.0 / AudioTap::kRate : -1;
}

double FirstPicture(const Player& player, Clock::time_point confirmed)
{
    const RECT area = player.Area();
    // Not the closing dialog's pixels over the area.
    const bool seen = Within(10000,
                             [&]
                             {
                                 return !player.DialogShown() &&
                                        DistinctColours(area.left, area.top, area.right - area.left,
                                                        area.bottom - area.top) > 2;
                             });
    return seen ? MsSince(confirmed) : -1;
}

std::wstring Wide(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    return wide;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: bench_windows_player PLAYER SONG VIDEO VIDEO-1080P\n");
        return 2;
    }
    const std::wstring exe = Wide(argv[1]);
    AudioTap tap(10);
    // Samples are counted from the tap's first: a sound that starts before
    // it records would be timed from its start.
    if (!tap.Running() || !Within(10000, [&] { return tap.Samples() > 0; }))
    {
        std::fprintf(stderr, "bench_windows_player: no tap\n");
        return 1;
    }
    {
        Player player(exe);
        if (!player.Shown())
        {
            return 1;
        }
        size_t from = 0;
        const Clock::time_point confirmed = player.Open(Wide(argv[2]), tap, &from);
        std::printf("song-sound %.0f\n",
                    confirmed == Clock::time_point() ? -1.0 : FirstSound(tap, from));
    }
    {
        Player player(exe);
        size_t from = 0;
        const Clock::time_point confirmed = player.Open(Wide(argv[3]), tap, &from);
        const double picture = FirstPicture(player, confirmed);
        std::printf("video-sound %.0f\nvideo-picture %.0f\n", FirstSound(tap, from), picture);
    }
    {
        // The processes' time and memory are read from outside (Wine's own
        // figures leave out GStreamer's threads), between these two lines.
        Player player(exe);
        size_t from = 0;
        player.Open(Wide(argv[4]), tap, &from);
        FirstSound(tap, from);
        std::printf("hd-playing\n");
        std::fflush(stdout);
        Sleep(8000); // eight seconds of the video played
        std::printf("hd-done\n");
        std::fflush(stdout);
        Sleep(2000); // the processes stay while the caller reads them
    }
    std::fflush(stdout);
    return 0;
}
