// The built Windows program started as a user starts it (from Explorer or
// the Start menu: no console, its own process), and ended through its close
// box.
#pragma once

#include "event_loop.h"
#include "screen_windows.h"

#include <gtest/gtest.h>

#include <wx/string.h>

#include <windows.h>
// Takes back the names windows.h turns into macros (GetClassName).
#include <wx/msw/winundef.h>

#include <string>

class RunningProgram
{
public:
    explicit RunningProgram(const wxString& exe)
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe.ToStdWstring() + L"\"";
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &process_);
        EXPECT_TRUE(started_) << "cannot start " << exe;
        EXPECT_TRUE(
            started_ &&
            WaitForEvent([&] { return FindTopLevel(process_.dwProcessId, "wxVelmora", &window_); },
                         "the player's window"));
    }
    ~RunningProgram()
    {
        if (started_)
        {
            if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            {
                TerminateProcess(process_.hProcess, 1);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    const TopLevel& Window() const
    {
        return window_;
    }
    HWND Handle() const
    {
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(window_.id));
    }
    DWORD Id() const
    {
        return process_.dwProcessId;
    }
    bool Runs() const
    {
        return started_ && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
    }
    // Clicks the close box and returns the program's exit status once it has
    // ended (STILL_ACTIVE when it has not).
    DWORD CloseAndWait()
    {
        if (!started_ || !window_.id)
        {
            return STILL_ACTIVE;
        }
        SendDeleteWindow(window_.id);
        EXPECT_TRUE(
            WaitForEvent([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; },
                         "the player's end"));
        DWORD status = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION process_ = {};
    TopLevel window_;
};
