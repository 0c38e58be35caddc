// Makes the fuzz targets' seeds (fuzz/seeds) from the player's own decoding
// of media files: what an honest decoder sends for each, in the fuzz input's
// form (script.h), its first messages only. Each part is awaited before it
// is written again, and the window plays once the streams are known.
//
// The messages are put in the order of their time, as a decoder held back by
// the window's queues hands them over.
//
//   make_seeds OUT FILE...      a seed OUT/<leaf of FILE> for each FILE;
//                               FILE:damaged is FILE with the middle half of
//                               its bytes overwritten (the decoders ride it
//                               out); FILE:failing ends in an Error after
//                               its first messages, as a decoding that
//                               fails part-way does
#include "gtk/decoder/decoder.h"
#include "script.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using engine::Kind;
using engine::Message;

// Also the line between whole and failing seeds: a Recorder given a smaller count closes its run
// with an Error of its own.
constexpr size_t kMostMessages = 120;

// Collects what the decoder sends until the run is complete, then turns it into a seed. Take, Wait
// and Script share one lock, and Script is meant to follow a Wait that returned true, since from
// then on the list no longer grows.
class Recorder final : public engine::MessageTaker
{
public:
    explicit Recorder(size_t most) : most(most) {}

    void Take(const Message& message, const uint8_t* payload) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (done)
        {
            // Whatever the decoder still sends after the run is complete is dropped, so a seed's
            // length does not depend on how soon the decoder is ended.
            return;
        }
        Message plain;
        std::memset(static_cast<void*>(&plain), 0, sizeof plain); // no stray bytes in the padding
        // Copied field by field, because assigning the whole struct may bring its padding along,
        // and Script writes out every byte of it.
        plain.kind = message.kind;
        plain.serial = message.serial;
        plain.hasSound = message.hasSound;
        plain.hasPicture = message.hasPicture;
        plain.width = message.width;
        plain.height = message.height;
        plain.time = message.time;
        plain.span = message.span;
        plain.size = message.size;
        // Of a payload only the first byte is kept, 0 where there is none: the seed holds this one
        // byte in place of the data.
        said.push_back({plain, static_cast<uint8_t>(payload && message.size ? payload[0] : 0)});
        const bool last = message.kind == Kind::End || message.kind == Kind::Error;
        // With most at 30, a 30th message that is a Sound gets an Error after it as the 31st; a
        // 30th that is itself End or Error already closes the run and gets none.
        if (said.size() == most && !last && most < kMostMessages)
        {
            Message error;
            std::memset(static_cast<void*>(&error), 0, sizeof error);
            error.kind = Kind::Error;
            error.serial = message.serial;
            said.push_back({error, 0});
        }
        if (said.size() >= most || last)
        {
            done = true;
            finished.notify_all();
        }
    }

    // False when 30 seconds pass with neither enough messages nor an End or Error.
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        return finished.wait_for(hold, std::chrono::seconds(30), [&] { return done; });
    }

    std::vector<uint8_t> Script()
    {
        std::lock_guard<std::mutex> hold(lock);
        // Order of the seed: Streams, Duration, sounds and pictures by time, then the rest. The
        // zeros are int64_t so that each return has the same pair type, as a lambda without a
        // declared return type needs.
        const auto rank = [](const Said& each)
        {
            switch (each.message.kind)
            {
            case Kind::Streams:
                return std::make_pair(0, int64_t{0});
            case Kind::Duration:
                return std::make_pair(1, int64_t{0});
            case Kind::Sound:
            case Kind::Picture:
                return std::make_pair(2, each.message.time);
            default:
                return std::make_pair(3, int64_t{0});
            }
        };
        // Stable, so messages of equal rank and time stay as they arrived, and an added Error
        // stays behind what came before it.
        std::stable_sort(said.begin(), said.end(),
                         [&](const Said& a, const Said& b) { return rank(a) < rank(b); });
        std::vector<uint8_t> script;
        // Whether the sound part (0) and the picture part (1) have been written yet. Sound,
        // picture, sound becomes Message, Message, Await 0, Message: only a part's second use has
        // something to wait for.
        bool written[2] = {false, false};
        for (const Said& each : said)
        {
            const bool sound = each.message.kind == Kind::Sound;
            if (sound || each.message.kind == Kind::Picture)
            {
                if (written[sound ? 0 : 1])
                {
                    script.push_back(static_cast<uint8_t>(fuzz::Op::Await));
                    script.push_back(sound ? 0 : 1);
                }
                written[sound ? 0 : 1] = true;
            }
            script.push_back(static_cast<uint8_t>(fuzz::Op::Message));
            const auto* bytes = reinterpret_cast<const uint8_t*>(&each.message);
            // The struct's raw bytes, so a seed fits only the layout of Message it was built with.
            script.insert(script.end(), bytes, bytes + sizeof each.message);
            script.push_back(each.fill);
            if (each.message.kind == Kind::Streams)
            {
                script.push_back(static_cast<uint8_t>(fuzz::Op::Window));
                script.push_back(static_cast<uint8_t>(fuzz::Click::Play));
            }
        }
        return script;
    }

private:
    struct Said
    {
        Message message;
        uint8_t fill;
    };
    std::mutex lock;
    std::condition_variable finished;
    const size_t most;
    bool done = false;
    std::vector<Said> said;
};

// Gives a memory file holding the bytes of `path`, or -1 when it is empty or cannot be read or
// copied.
int Contents(const std::string& path, bool damaged)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.empty())
    {
        return -1;
    }
    if (damaged)
    {
        // Of 100 bytes, 25 to 74 are overwritten. The values come from the position alone (byte 25
        // becomes 203), so each run damages a file alike.
        for (size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; ++i)
        {
            bytes[i] = static_cast<char>(i * 131);
        }
    }
    const int memory = memfd_create("seed", MFD_CLOEXEC);
    if (memory < 0 ||
        write(memory, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    {
        return -1;
    }
    // Writing left the offset at the end, where a reader would find nothing.
    lseek(memory, 0, SEEK_SET);
    return memory;
}
} // namespace

int main(int argc, char** argv)
{
    // Called before the arguments are counted, as it takes GStreamer's own options out of them.
    gst_init(&argc, &argv);
    if (argc < 3)
    {
        std::fprintf(stderr, "make_seeds OUT FILE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i)
    {
        std::string path = argv[i];
        std::string how;
        // "clip.ogg:damaged" splits into "clip.ogg" and "damaged". Any other word changes only the
        // seed's name.
        const size_t colon = path.rfind(':');
        if (colon != std::string::npos)
        {
            how = path.substr(colon + 1);
            path.resize(colon);
        }
        const bool damaged = how == "damaged";
        const int fd = Contents(path, damaged);
        if (fd < 0)
        {
            std::fprintf(stderr, "make_seeds: cannot read %s\n", path.c_str());
            return 1;
        }
        Recorder recorder(how == "failing" ? kMostMessages / 4 : kMostMessages);
        {
            // Declared after the recorder and in a scope of its own, so the decoder is gone before
            // Script runs and never outlives what it reports to.
            engine::Decoder decoder(fd, recorder);
            decoder.Take(Message{Kind::Start}, nullptr);
            if (!recorder.Wait())
            {
                std::fprintf(stderr, "make_seeds: %s said too little\n", path.c_str());
                return 1;
            }
        }
        // Without a slash, npos + 1 is 0 and the whole path is the leaf. "media/clip.ogg:failing"
        // with OUT "seeds" gives "seeds/clip.ogg-failing"; files of the same leaf and suffix share
        // one seed, the later replacing the earlier.
        const std::string leaf = path.substr(path.find_last_of('/') + 1);
        const std::string seed = std::string(argv[1]) + "/" + leaf + (how.empty() ? "" : "-" + how);
        const std::vector<uint8_t> script = recorder.Script();
        std::ofstream(seed, std::ios::binary)
            .write(reinterpret_cast<const char*>(script.data()),
                   static_cast<std::streamsize>(script.size()));
        std::printf("%s: %zu bytes\n", seed.c_str(), script.size());
    }
    return 0;
}
