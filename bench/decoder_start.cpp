// What starting a decoder in a process of its own costs: from the file
// handed over to the decoder's first word on it (the streams it has), for a
// short song, against the same decoding half started in this process. As
// in the player, the process was started before the file was picked and
// waits for it. Prints "process_ms" and "inline_ms", medians of 20 each, and
// "fresh_ms" for a decoder process started only once the file is picked.
#include "gtk/decoder/decoder.h"
#include "gtk/engine/decoder_client.h"
#include "gtk/decoder/decoder_process.h"

#include <gst/gst.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Notes when the streams come; takes and drops everything.
class FirstWord final : public engine::MessageTaker
{
public:
    void Take(const engine::Message& message, const uint8_t*) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (message.kind == engine::Kind::Streams || message.kind == engine::Kind::Error)
        {
            said = true;
            heard.notify_all();
        }
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        return heard.wait_for(hold, std::chrono::seconds(10), [&] { return said; });
    }

private:
    std::mutex lock;
    std::condition_variable heard;
    bool said = false;
};

template <typename Decoding> double Median(const char* path, bool waiting = false)
{
    std::vector<double> times;
    for (int run = 0; run < 21; ++run)
    {
        if (waiting)
        {
            // The next file's decoder, as the window starts it while a file
            // plays; a user takes longer than this to pick the next one.
            engine::PrepareWaitingDecoder();
            usleep(200 * 1000);
        }
        FirstWord output;
        const double start = Now();
        {
            Decoding decoder(open(path, O_RDONLY | O_CLOEXEC), output);
            decoder.Take(engine::Message{engine::Kind::Start}, nullptr);
            if (!output.Wait())
            {
                return -1;
            }
            if (run > 0) // the first one warms up
            {
                times.push_back(Now() - start);
            }
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bench_decoder_start SONG\n");
        return 2;
    }
    gst_init(nullptr, nullptr);
    engine::UseDecoderServer(engine::StartDecoderServer());
    std::printf("process_ms %.2f\n", Median<engine::DecoderClient>(argv[1], true));
    std::printf("inline_ms %.2f\n", Median<engine::Decoder>(argv[1]));
    std::printf("fresh_ms %.2f\n", Median<engine::DecoderClient>(argv[1]));
    return 0;
}
