/*
 * Runs swaymsg and grim as child processes and picks the few values it needs out of what they
 * print, by plain text search. Callers work in screen pixels and sway in its own coordinates, so
 * window boxes are multiplied by the output's scale and grab rectangles divided by it. The ids
 * found in sway's tree are the ones a later close passes back. Nothing is kept between calls: a
 * listing or a grab asks for the scale afresh.
 */
#include "screen_windows_sway.h"
#include "screen_windows_mutter.h"
#include "failure.h"
#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// swaymsg prints sway's tree as JSON, each window's keys in one order:
// "rect" (its frame), ..., "window_rect" (the client inside the frame),
// ..., "name", ..., "pid". Only what the tests need is read from it.
long NumberAfter(const std::string& text, size_t from, const char* key)
{
    // The search runs to the end of the text, not of one JSON object, so `from` must lie just
    // before the object that holds the key. A missing key reads as 0, the same as a real 0.
    const size_t at = text.find(key, from);
    return at == std::string::npos ? 0
                                   : std::strtol(text.c_str() + at + std::strlen(key), nullptr, 10);
}

struct Box
{
    long x, y, width, height;
};

// The opening quote in each key matters: "width" with its quote does not match inside a longer key
// that ends in _width.
Box BoxAt(const std::string& text, size_t at)
{
    return {NumberAfter(text, at, "\"x\": "), NumberAfter(text, at, "\"y\": "),
            NumberAfter(text, at, "\"width\": "), NumberAfter(text, at, "\"height\": ")};
}
} // namespace

// Takes the first scale listed; the 9 is the length of the key with its colon and space. The
// fallback of 1.0 keeps the divisions in SwayGrab valid.
double SwayOutputScale()
{
    const std::string outputs = OutputOf({"swaymsg", "-r", "-t", "get_outputs"});
    const size_t at = outputs.find("\"scale\": ");
    return at == std::string::npos ? 1.0 : std::strtod(outputs.c_str() + at + 9, nullptr);
}

bool InSwaySession()
{
    // SWAYSOCK alone is set in any sway session; the second variable narrows it to the kit's.
    const char* sway = std::getenv("SWAYSOCK");
    return sway && *sway && std::getenv("WXVELMORA_KEYBOARD");
}

std::vector<TopLevel> SwayTopLevels(pid_t pid)
{
    std::vector<TopLevel> windows;
    const std::string tree = OutputOf({"swaymsg", "-r", "-t", "get_tree"});
    const double scale = SwayOutputScale();
    // Each "pid" key marks one window. It comes last of the keys used here, so the others are
    // looked for backwards from it, then forwards from the frame.
    for (size_t at = tree.find("\"pid\": "); at != std::string::npos;
         at = tree.find("\"pid\": ", at + 1))
    {
        const long owner = std::strtol(tree.c_str() + at + 7, nullptr, 10);
        const size_t frame = tree.rfind("\"rect\": {", at);
        const size_t id = tree.rfind("\"id\": ", frame);
        const size_t client = tree.find("\"window_rect\": {", frame);
        const size_t name = tree.find("\"name\": \"", frame);
        // A key found beyond this "pid" belongs to a later window. A null name has no opening
        // quote, so the search runs past it and the entry is skipped here too.
        if ((pid != 0 && owner != pid) || frame == std::string::npos || id == std::string::npos ||
            client == std::string::npos || client > at || name == std::string::npos || name > at)
        {
            continue;
        }
        const Box outer = BoxAt(tree, frame), inner = BoxAt(tree, client);
        TopLevel window;
        window.id = static_cast<unsigned long>(NumberAfter(tree, id, "\"id\": "));
        const size_t title = name + 9;
        window.title = tree.substr(title, tree.find('"', title) - title);
        // window_rect is relative to the frame, hence the sum. With a frame at 100, a client at 2
        // inside it and a scale of 1.5, x is 153. fixedSize is not set on this path.
        window.x = static_cast<int>((outer.x + inner.x) * scale);
        window.y = static_cast<int>((outer.y + inner.y) * scale);
        window.width = static_cast<int>(inner.width * scale);
        window.height = static_cast<int>(inner.height * scale);
        windows.push_back(window);
    }
    return windows;
}

std::vector<unsigned long> SwayGrab(int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    const double scale = SwayOutputScale();
    const std::string geometry = std::to_string(static_cast<int>(x / scale)) + "," +
                                 std::to_string(static_cast<int>(y / scale)) + " " +
                                 std::to_string(static_cast<int>(width / scale)) + "x" +
                                 std::to_string(static_cast<int>(height / scale));
    // A binary PPM: "P6\n<width> <height>\n255\n", then RGB bytes.
    const std::string image = OutputOf({"grim", "-g", geometry, "-t", "ppm", "-"});
    size_t at = 0;
    int fields[3] = {0, 0, 0};
    // Also catches empty output, so a failed grab gives an empty list.
    if (image.compare(0, 2, "P6") != 0)
    {
        return pixels;
    }
    at = 2;
    for (int& field : fields)
    {
        while (at < image.size() && std::isspace(static_cast<unsigned char>(image[at])))
        {
            ++at;
        }
        char* end = nullptr;
        field = static_cast<int>(std::strtol(image.c_str() + at, &end, 10));
        at = static_cast<size_t>(end - image.c_str());
    }
    // Exactly one whitespace byte ends the header. Skipping more could eat pixel bytes that happen
    // to look like spaces.
    ++at;
    const int shotWidth = fields[0], shotHeight = fields[1];
    if (image.size() < at + static_cast<size_t>(shotWidth) * shotHeight * 3)
    {
        return pixels;
    }
    // What grim took, cut or padded to the rectangle asked for (a scale
    // that is not whole rounds the geometry).
    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            unsigned long pixel = 0;
            // At a scale of 1.5 a width of 100 is asked for as 66, which covers 99 pixels; column
            // 99 then stays 0. The result keeps width times height entries, so callers can index
            // it by their own size.
            if (row < shotHeight && column < shotWidth)
            {
                const size_t i = at + (static_cast<size_t>(row) * shotWidth + column) * 3;
                // Without the unsigned char casts a byte above 127 could turn negative and smear
                // ones over the higher colour bits.
                pixel = static_cast<unsigned long>(static_cast<unsigned char>(image[i])) << 16 |
                        static_cast<unsigned long>(static_cast<unsigned char>(image[i + 1])) << 8 |
                        static_cast<unsigned char>(image[i + 2]);
            }
            pixels.push_back(pixel);
        }
    }
    return pixels;
}

bool Sway(const std::string& command)
{
    return OutputOf({"swaymsg", "-r", command}).find("\"success\": true") != std::string::npos;
}

void SwayClose(unsigned long window)
{
    if (!Sway("[con_id=" + std::to_string(window) + "] kill"))
    {
        ReportFailure("sway did not close window " + std::to_string(window));
    }
}

void TypeOnTheSessionKeyboard(const std::string& command)
{
    if (InMutterSession())
    {
        MutterType(command);
        return;
    }
    const char* keyboard = std::getenv("WXVELMORA_KEYBOARD");
    // Opening a FIFO for writing waits until something has it open for reading.
    const int fifo = keyboard ? open(keyboard, O_WRONLY | O_CLOEXEC) : -1;
    // The reader takes one command a line, so the newline is what completes it. The call returns
    // once the bytes are in the FIFO, not once the keys are typed: callers must wait for the
    // effect.
    const std::string line = command + "\n";
    if (fifo < 0 || write(fifo, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    {
        ReportFailure("cannot type \"" + command + "\" on the session's keyboard");
    }
    if (fifo >= 0)
    {
        close(fifo);
    }
}
