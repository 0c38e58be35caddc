// Whatever the user picks, the player neither crashes nor hangs nor goes
// deaf: broken files, odd names and files that vanish, each opened through
// the dialog.
#include "player_fixture.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace
{
std::string Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
    return path;
}

std::string Folder(const std::string& name)
{
    const std::string path = Media::Dir() + "/hostile/" + name;
    MakeFolder(Media::Dir() + "/hostile");
    MakeFolder(path);
    return path;
}

#ifndef _WIN32
// A good file at a path of exactly `length` characters, in nested folders.
std::string LongPath(size_t length)
{
    std::string path = Folder("long");
    while (path.size() + 1 + 200 + 1 + 12 < length)
    {
        path += "/" + std::string(200, 'd');
        MakeFolder(path);
    }
    const size_t nameLength = length - path.size() - 1;
    return CopyFile(Media::Tone(), path + "/" + std::string(nameLength - 4, 'n') + ".wav");
}
#endif

struct Input
{
    const char* name;
    std::function<std::string()> make;
    bool plays;                       // the file is good and must play
    bool deleteWhileChoosing = false; // gone before the player loads it
};

void PrintTo(const Input& input, std::ostream* out)
{
    *out << input.name;
}

std::string Named(const std::string& name)
{
    return CopyFile(Media::Tone(), Folder("names") + "/" + name);
}

const Input kInputs[] = {
    {"EmptyFile", [] { return Write(Folder("bad") + "/empty.ogg", ""); }, false},
    {"RandomBytes", [] { return CopyFile(Media::Garbage(), Folder("bad") + "/random.mp3"); },
     false},
    {"Truncated",
     []
     {
         std::ifstream in(Media::Video(), std::ios::binary);
         const std::string all((std::istreambuf_iterator<char>(in)), {});
         return Write(Folder("bad") + "/truncated.ogg", all.substr(0, all.size() / 10));
     },
     false},
    {"TextFile", [] { return Write(Folder("bad") + "/notes.txt", "not a song\n"); }, false},
    // Nothing in it plays: its one stream is subtitles.
    {"SubtitlesOnly",
     []
     {
         return Write(Folder("bad") + "/subtitles.srt",
                      "1\n00:00:00,000 --> 00:00:02,000\nHallo\n\n"
                      "2\n00:00:02,500 --> 00:00:04,000\nWelt\n\n");
     },
     false},
    {"Directory", [] { return Folder("bad"); }, false},
// A missing name can only be typed into the real chooser: the chooser test has it.
#ifndef _WIN32
    // Windows keeps pipes and sockets out of its file system, and its file
    // permissions are no mode bits.
    {"Fifo",
     []
     {
         const std::string path = Folder("bad") + "/stream.fifo";
         unlink(path.c_str());
         mkfifo(path.c_str(), 0644);
         return path;
     },
     false},
    {"Socket",
     []
     {
         const std::string path = Folder("bad") + "/player.socket";
         unlink(path.c_str());
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof(address.sun_path) - 1);
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
         listen(listener, 1);
         return path; // left listening until the test process ends
     },
     false},
    {"Unreadable",
     []
     {
         const std::string path = CopyFile(Media::Tone(), Folder("bad") + "/locked.wav");
         chmod(path.c_str(), 0);
         return path;
     },
     false},
#endif
    {"DeletedAfterChoosing", [] { return CopyFile(Media::Tone(), Folder("bad") + "/gone.wav"); },
     false, true},
    {"Spaces", [] { return Named("with some spaces.wav"); }, true},
    {"Hash", [] { return Named("track #1.wav"); }, true},
    {"Percent", [] { return Named("100% and %20.wav"); }, true},
    {"Semicolon", [] { return Named("a;b.wav"); }, true},
#ifndef _WIN32
    // Not a Windows file name.
    {"Question", [] { return Named("why?.wav"); }, true},
    {"Quotes", [] { return Named("it's \"quoted\".wav"); }, true},
#endif
    {"LeadingDash", [] { return Named("-rf.wav"); }, true},
    {"Umlaut",
     []
     {
         return Named("Gr\xC3\xB6\xC3\x9F"
                      "e.wav");
     },
     true},
    {"Japanese", [] { return Named("\xE6\x97\xA5\xE6\x9C\xAC.wav"); }, true},
    {"Ampersand", [] { return Named("Rock & Roll.wav"); }, true},
#ifndef _WIN32
    // Windows paths end at 260 characters (its file dialog's too).
    {"Path1000", [] { return LongPath(1000); }, true},
#endif
};

// Whether the media engine may take a file the player cannot judge:
// DirectShow's MPEG parser hunts for frame headers through random bytes named
// .mp3 and plays what it finds (under Wine: it plays).
bool EngineMayPlayIt(const Input& input, const wxString& engine)
{
    return engine == wxT("wxDirectShowMediaBackend") && std::string(input.name) == "RandomBytes";
}

class HostileTest : public PlayerTest, public testing::WithParamInterface<Input>
{
};
} // namespace

TEST_P(HostileTest, NoCrashNoHangAndTheNextFilePlays)
{
    const Input& input = GetParam();
#ifndef _WIN32
    if (std::string(input.name) == "Unreadable" && geteuid() == 0)
    {
        GTEST_SKIP() << "root reads files whatever their permissions";
    }
#endif
    const std::string path = input.make();
    const wxString chosen = wxString::FromUTF8(path);
    ASSERT_EQ(chosen.utf8_string(), path);

    const int answers = loadAnswers;
    Open(chosen, wxID_OK,
         [&]
         {
             if (input.deleteWhileChoosing)
             {
                 std::filesystem::remove(std::filesystem::u8path(path));
             }
         });
    EXPECT_EQ(fileLabel->GetLabelText(), chosen);
    if (input.plays)
    {
        EXPECT_TRUE(WaitForState(wxMEDIASTATE_PLAYING)) << "a good file did not play";
    }
    else if (!EngineMayPlayIt(input, EngineName()))
    {
        EXPECT_TRUE(WaitForLoadAnswer(answers));
        EXPECT_NE(State(), wxMEDIASTATE_PLAYING);
    }

    // Still answering: a click on "stop" is handled within a second.
    int stops = 0;
    stop->Bind(wxEVT_BUTTON,
               [&](wxCommandEvent& event)
               {
                   ++stops;
                   event.Skip();
               });
    ClickOn(stop);
    EXPECT_TRUE(WaitForEvent([&] { return stops == 1; }, "the window's answer to a click"));

    OpenAndWaitPlaying(Media::Tone());
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileTest, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<Input>& info)
                         { return std::string(info.param.name); });
