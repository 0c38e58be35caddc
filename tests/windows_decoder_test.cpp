// The Windows program's decoders, attacked from outside: the built
// wxVelmora.exe started as a user starts it, with the tests' GStreamer
// plugin on GST_PLUGIN_PATH. Wine decodes with the host's GStreamer, so the
// plugin runs inside the decoder program as a flaw in a Windows decoder
// would, and fails there in every way of the Linux table that Windows has
// (attack.h): crash, abort, hang, spin and early exit, before and while the
// file plays. Decoders are also killed from outside while the window plays,
// pauses, stops and closes. Files are chosen in Wine's dialog by mouse and
// keys; what plays is heard at the session's tap. Each row: the window
// lives, a good file is heard next, the close box ends the program with
// status 0, and no decoder is left. The program starts each file's decoder
// before the file is chosen: while a file plays, the next one's waits
// beside it.
#include "attack.h"
#include "audio_tap.h"
#include "event_loop.h"
#include "listening.h"
#include "media.h"
#include "processes_win32.h"
#include "screen_windows.h"
#include "windows_program.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <windows.h>

#include <commctrl.h>
// Takes back the names windows.h turns into macros.
#include <wx/msw/winundef.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The decoder programs that process `player` started and that still run.
std::vector<DWORD> DecodersOf(DWORD player)
{
    return ChildProcesses(player, L"wxVelmora-decoder.exe");
}

// A click in the middle of `control`, with the pointer, as a person clicks.
void ClickControl(HWND control)
{
    RECT place = {};
    ASSERT_TRUE(control && GetWindowRect(control, &place)) << "no such control";
    wxUIActionSimulator pointer;
    pointer.MouseMove((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    pointer.MouseClick();
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kit's tone (a 0.8 sine) at full volume through the sink, and what
// counts as nothing heard.
constexpr double kHeardFull = 0.81;
constexpr double kSilence = 0.01;

} // namespace

class WindowsDecoderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("GST_PLUGIN_PATH"), nullptr)
            << "the tests' plugin is not on the path";
        const char* wine = std::getenv("WXVELMORA_WINE_STDERR");
        ASSERT_TRUE(wine && *wine == '/') << "no copy of Wine's standard error";
        // Under Wine the Linux root is drive Z.
        log = std::string("Z:") + wine;
        std::replace(log.begin(), log.end(), '/', '\\');
        logStart = ReadWhole(log).size();
        tone = Media::Tone();
        ExpectRecording(tap);
    }
    void TearDown() override
    {
        if (HasFailure())
        {
            std::fprintf(stderr, "what the program printed:\n%s", Printed().c_str());
        }
        for (const std::string& file : made)
        {
            DeleteFileA(file.c_str());
        }
    }

    // What the run's processes wrote to standard error since the test began.
    std::string Printed() const
    {
        const std::string all = ReadWhole(log);
        return all.size() > logStart ? all.substr(logStart) : "";
    }

    // A file whose decoder fails as the plugin's `fault` does.
    std::string FaultFile(const std::string& fault)
    {
        const std::string file = Media::Dir() + "\\fault-" + fault + ".mp4";
        std::ofstream(file, std::ios::binary) << kFaultMagic << "\n" << fault << "\n";
        made.push_back(file);
        return file;
    }

    // Chooses `path` in the program's file dialog: a click on "öffnen", the
    // path typed into the name box over what it holds, and Enter.
    bool Open(RunningProgram& program, const std::string& path)
    {
        ClickControl(ControlOf(program.Handle(), nullptr, L"\u00f6ffnen"));
        if (!WaitForEvent([&] { return FindTopLevel(program.Id(), "Choose a file"); },
                          "the file dialog's opening"))
        {
            return false;
        }
        // The box holds the last file chosen: selected whole, and typed over.
        wxUIActionSimulator keys;
        keys.Char(WXK_END);
        keys.Char(WXK_HOME, wxMOD_SHIFT);
        keys.Text(path.c_str());
        keys.Char(WXK_RETURN);
        return WaitForEvent([&] { return !FindTopLevel(program.Id(), "Choose a file"); },
                            "the file dialog's closing");
    }

    // The volume at full: its slider clicked, and End, as a person does;
    // again while the slider is not at its end (a click that came before
    // the window took input).
    void TurnUpFull(RunningProgram& program)
    {
        HWND slider = ControlOf(program.Handle(), L"msctls_trackbar32", nullptr);
        ASSERT_NE(slider, nullptr);
        const auto full = [&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == 100; };
        EXPECT_TRUE(WaitForEvent(
            [&]
            {
                if (full())
                {
                    return true;
                }
                ClickControl(slider);
                wxUIActionSimulator().Char(WXK_END);
                return WaitFor(full, 1000);
            },
            "the volume slider at full"));
    }

    void Press(RunningProgram& program, const wchar_t* label)
    {
        ClickControl(ControlOf(program.Handle(), nullptr, label));
    }

    bool HeardFull()
    {
        return WaitForEvent([&] { return std::abs(LevelSoon(tap, 0, 200) - kHeardFull) < 0.06; },
                            "the tone at full volume");
    }

    // The decoder waiting for the next file, started with the program.
    DWORD WaitingDecoder(RunningProgram& program)
    {
        EXPECT_TRUE(WaitForEvent([&] { return DecodersOf(program.Id()).size() == 1; },
                                 "the decoder for the first file"));
        const std::vector<DWORD> decoders = DecodersOf(program.Id());
        return decoders.size() == 1 ? decoders[0] : 0;
    }

    // The good file heard next, its decoder and the next file's beside it
    // and no other, the close box ending the program with 0 and its
    // decoders with it.
    void NextFileHeardAndClosed(RunningProgram& program)
    {
        ASSERT_TRUE(program.Runs()) << "the window went with its decoder";
        ASSERT_TRUE(Open(program, tone));
        EXPECT_TRUE(HeardFull()) << "the next file";
        EXPECT_TRUE(WaitForEvent([&] { return DecodersOf(program.Id()).size() >= 2; },
                                 "the decoder for the file after it"));
        EXPECT_EQ(DecodersOf(program.Id()).size(), 2u)
            << "the decoders of the file that plays and of the next, and no other";
        EXPECT_EQ(program.CloseAndWait(), 0u);
        EXPECT_TRUE(WaitForEvent([&] { return DecodersOf(program.Id()).empty(); },
                                 "the decoders' end with the program"));
    }

    AudioTap tap;
    std::string log, tone;
    size_t logStart = 0;
    std::vector<std::string> made;
};

struct WindowsFault
{
    const char* name;
    bool whilePlaying; // a second of sound plays first
};

// The faults of the Linux table that a Windows decoder can have; the lies
// through Linux's socket, the signals to its first thread and the memory
// without end (which no job limit holds under Wine) are Linux's own.
constexpr WindowsFault kWindowsFaults[] = {
    {"Crash", false},
    {"Abort", false},
    {"Hang", false},
    {"Spin", false},
    {"Exit", false},
    {"CrashWhilePlaying", true},
    {"HangWhilePlaying", true},
};

class WindowsDecoderFaultTest : public WindowsDecoderTest,
                                public testing::WithParamInterface<WindowsFault>
{
};

TEST_P(WindowsDecoderFaultTest, EndsItsFileOnlyAndTheNextFilePlays)
{
    RunningProgram program(WXVELMORA_EXE);
    ASSERT_TRUE(program.Runs());
    TurnUpFull(program);
    // The one that runs before the file is chosen is the one given it.
    const DWORD faulty = WaitingDecoder(program);
    ASSERT_NE(faulty, 0u);
    ASSERT_TRUE(Open(program, FaultFile(GetParam().name)));
    // Its second of sound plays as soon as it is decoded: listened for
    // first, then what the plugin wrote is read.
    if (GetParam().whilePlaying)
    {
        EXPECT_TRUE(WaitForEvent([&] { return PeakSoon(tap, 0, 100) > 0.5; },
                                 "the faulty decoder's sound"));
    }
    EXPECT_TRUE(WaitForEvent([&] { return Printed().find("fault ") != std::string::npos; },
                             "the faulty decoder's fault"));
    EXPECT_TRUE(WaitForEvent(
        [&]
        {
            const std::vector<DWORD> decoders = DecodersOf(program.Id());
            return std::find(decoders.begin(), decoders.end(), faulty) == decoders.end();
        },
        "the faulty decoder's end"));
    EXPECT_EQ(Printed().find(kNotStopped), std::string::npos);
    NextFileHeardAndClosed(program);
}

INSTANTIATE_TEST_SUITE_P(WindowsFaults, WindowsDecoderFaultTest, testing::ValuesIn(kWindowsFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A decoder killed from outside at each moment of a file's life.
enum class Moment
{
    Playing,
    Paused,
    Stopped,
    Closing
};

class KilledWindowsDecoderTest : public WindowsDecoderTest,
                                 public testing::WithParamInterface<Moment>
{
};

TEST_P(KilledWindowsDecoderTest, EndsItsFileOnly)
{
    RunningProgram program(WXVELMORA_EXE);
    ASSERT_TRUE(program.Runs());
    TurnUpFull(program);
    ASSERT_TRUE(Open(program, Media::LongTone()));
    ASSERT_TRUE(HeardFull());
    if (GetParam() == Moment::Paused)
    {
        Press(program, L"Pause");
        EXPECT_TRUE(WaitForEvent([&] { return PeakSoon(tap, 0, 100) < kSilence; }, "the pause"));
    }
    else if (GetParam() == Moment::Stopped)
    {
        Press(program, L"stop");
        EXPECT_TRUE(WaitForEvent([&] { return PeakSoon(tap, 0, 100) < kSilence; }, "the stop"));
    }
    // The file's decoder and the next file's, both killed.
    ASSERT_TRUE(WaitForEvent([&] { return DecodersOf(program.Id()).size() == 2; },
                             "the decoder for the next file"));
    std::vector<HANDLE> decoders;
    for (DWORD each : DecodersOf(program.Id()))
    {
        decoders.push_back(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, each));
        ASSERT_NE(decoders.back(), nullptr);
    }
    if (GetParam() == Moment::Closing)
    {
        // Killed between the close box and the program's end.
        SendDeleteWindow(program.Window().id);
    }
    for (HANDLE decoder : decoders)
    {
        TerminateProcess(decoder, 9);
    }
    for (HANDLE decoder : decoders)
    {
        WaitForSingleObject(decoder, 5000);
        CloseHandle(decoder);
    }
    if (GetParam() == Moment::Closing)
    {
        EXPECT_TRUE(WaitForEvent([&] { return !program.Runs(); }, "the program's end"));
        EXPECT_EQ(program.CloseAndWait(), 0u);
        EXPECT_TRUE(DecodersOf(program.Id()).empty());
        return;
    }
    EXPECT_TRUE(WaitForEvent([&] { return PeakSoon(tap, 0, 100) < kSilence; },
                             "the end of the killed decoder's file"));
    NextFileHeardAndClosed(program);
}

std::string MomentName(const testing::TestParamInfo<Moment>& info)
{
    static const char* const names[] = {"Playing", "Paused", "Stopped", "Closing"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(WindowsMoments, KilledWindowsDecoderTest,
                         testing::Values(Moment::Playing, Moment::Paused, Moment::Stopped,
                                         Moment::Closing),
                         MomentName);

// Where Media Foundation starts in no decoder process, however little
// confined, the program plays with DirectShow in its own process instead.
// Wine is told, for the decoder program only, to load no mfplat.dll: the
// decoder cannot start, while the window's process keeps Media Foundation,
// and so picks the decoding engine.
class NoDecoderStartsTest : public WindowsDecoderTest
{
protected:
    static constexpr const wchar_t* kOverrides =
        L"Software\\Wine\\AppDefaults\\wxVelmora-decoder.exe\\DllOverrides";

    void SetUp() override
    {
        WindowsDecoderTest::SetUp();
        if (!HasFatalFailure() && FromTheStart())
        {
            KeepMediaFoundationOut();
        }
    }
    void TearDown() override
    {
        LetMediaFoundationIn();
        WindowsDecoderTest::TearDown();
    }

    virtual bool FromTheStart() const
    {
        return true;
    }
    void KeepMediaFoundationOut()
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kOverrides, L"mfplat", REG_SZ, L"", 2),
                  ERROR_SUCCESS);
    }
    void LetMediaFoundationIn()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\wxVelmora-decoder.exe");
    }
};

TEST_F(NoDecoderStartsTest, DirectShowPlaysInTheWindowsProcess)
{
    RunningProgram program(WXVELMORA_EXE);
    ASSERT_TRUE(program.Runs());
    TurnUpFull(program);
    ASSERT_TRUE(Open(program, tone));
    EXPECT_TRUE(HeardFull()) << "the file, through DirectShow";
    EXPECT_TRUE(DecodersOf(program.Id()).empty());
    EXPECT_NE(Printed().find("DirectShow plays the files"), std::string::npos);
    // And so every later file.
    ASSERT_TRUE(Open(program, Media::LongTone()));
    EXPECT_TRUE(HeardFull()) << "the next file";
    EXPECT_TRUE(DecodersOf(program.Id()).empty());
    EXPECT_EQ(program.CloseAndWait(), 0u);
}

// Once a file has been handed to a decoder, a decoder that does not start
// lowers no one's confinement: a hostile file's decoder could make the next
// ones fail (by using up the desktop they share) and so have the window take
// each step of the confinement away, then the process boundary. Here every
// decoder fails to start Media Foundation for a while after a file played,
// as a confinement that Media Foundation cannot start in would make it.
class DecoderFailsAfterAFileTest : public NoDecoderStartsTest
{
protected:
    bool FromTheStart() const override
    {
        return false;
    }
};

TEST_F(DecoderFailsAfterAFileTest, LowersNoConfinementAndOnlyItsFileIsRefused)
{
    RunningProgram program(WXVELMORA_EXE);
    ASSERT_TRUE(program.Runs());
    TurnUpFull(program);
    ASSERT_TRUE(Open(program, tone));
    EXPECT_TRUE(HeardFull()) << "the first file";
    // The next file's decoder, already waiting, ended from outside: the next
    // file's are started while none can start.
    ASSERT_TRUE(WaitForEvent([&] { return DecodersOf(program.Id()).size() == 2; },
                             "the decoder for the next file"));
    KeepMediaFoundationOut();
    for (DWORD each : DecodersOf(program.Id()))
    {
        HANDLE decoder = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, each);
        ASSERT_NE(decoder, nullptr);
        TerminateProcess(decoder, 9);
        WaitForSingleObject(decoder, 5000);
        CloseHandle(decoder);
    }
    ASSERT_TRUE(Open(program, Media::LongTone()));
    EXPECT_TRUE(WaitForEvent(
        [&] { return Printed().find("no decoder process started") != std::string::npos; },
        "the file's refusal"));
    EXPECT_LT(LevelSoon(tap, 0, 500), kSilence) << "a file played without a decoder process";
    LetMediaFoundationIn();
    // The next file in a decoder as confined as the first file's.
    ASSERT_TRUE(Open(program, tone));
    EXPECT_TRUE(HeardFull()) << "the file after it";
    EXPECT_FALSE(DecodersOf(program.Id()).empty()) << "the file after it has no decoder process";
    const std::string printed = Printed();
    EXPECT_EQ(printed.find("run without"), std::string::npos) << "the confinement was lowered";
    EXPECT_EQ(printed.find("DirectShow plays"), std::string::npos) << "DirectShow took over";
    EXPECT_EQ(program.CloseAndWait(), 0u);
}

// A waiting decoder whose start fails, once, in each way a start fails:
// slower than the window waits, ended with the statuses a Windows under
// pressure gives a process that cannot start (which a hostile file's
// decoder could bring about for the next one, through the desktop they
// share), or ended by itself. It costs at most its file's wait: that file
// plays in a fresh decoder, and so does the next. After a file has played
// that lowers no one's confinement; for the player's first decoder, before
// any file, a start that failed for its confinement may lower it, and the
// second file then plays at the level the first decided.
struct StartFault
{
    const char* name;
    const char* start;     // the decoder program's script line
    bool afterAFile;       // the second decoder's start fails, not the first's
    const char* leftOutAs; // what the window then says the decoders run without
};

constexpr StartFault kStartFaults[] = {
    {"SlowFirst", "slow", false, nullptr},
    {"DiesFirst", "dies", false, nullptr},
    {"DllInitFailedFirst", "dll-init-failed", false, "the mitigation policies"},
    {"AccessViolationFirst", "access-violation", false, "the mitigation policies"},
    {"SlowAfterAFile", "slow", true, nullptr},
    {"DiesAfterAFile", "dies", true, nullptr},
    {"DllInitFailedAfterAFile", "dll-init-failed", true, nullptr},
    {"AccessViolationAfterAFile", "access-violation", true, nullptr},
};

void PrintTo(const StartFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class StartFaultTest : public WindowsDecoderTest, public testing::WithParamInterface<StartFault>
{
protected:
    static constexpr const char* kScript = "start-faults\\decoder-starts.txt";

    void TearDown() override
    {
        DeleteFileA(kScript);
        WindowsDecoderTest::TearDown();
    }
};

TEST_P(StartFaultTest, CostsAtMostItsFileAndLowersNothingAfterAFile)
{
    const StartFault& fault = GetParam();
    std::ofstream(kScript, std::ios::trunc)
        << (fault.afterAFile ? "ok\n" : "") << fault.start << "\n";
    RunningProgram program("start-faults\\wxVelmora.exe");
    ASSERT_TRUE(program.Runs());
    TurnUpFull(program);
    ASSERT_TRUE(Open(program, tone));
    EXPECT_TRUE(HeardFull()) << "the first file";
    ASSERT_TRUE(Open(program, Media::LongTone()));
    EXPECT_TRUE(HeardFull()) << "the second file";
    EXPECT_EQ(ReadWhole(kScript), "") << "the faulty start never came";
    const std::string printed = Printed();
    if (fault.leftOutAs)
    {
        EXPECT_NE(printed.find(std::string("run without: ") + fault.leftOutAs), std::string::npos)
            << "the first decoder's level was not lowered";
    }
    else
    {
        EXPECT_EQ(printed.find("run without"), std::string::npos) << "the confinement was lowered";
    }
    EXPECT_EQ(printed.find("its token and desktop"), std::string::npos)
        << "lowered more than one start asked for";
    EXPECT_EQ(printed.find("DirectShow plays"), std::string::npos) << "DirectShow took over";
    EXPECT_EQ(printed.find("no decoder process started"), std::string::npos);
    NextFileHeardAndClosed(program);
}

INSTANTIATE_TEST_SUITE_P(WindowsStarts, StartFaultTest, testing::ValuesIn(kStartFaults),
                         [](const auto& info) { return std::string(info.param.name); });
