// A GStreamer plugin for the tests only, never installed: it claims attack
// files (attack.h) at a rank above every real demuxer and, when a player
// hands it one, makes every attempt of the table from its own streaming
// thread, as a decoder taken over by a hostile file would. Each attempt's
// outcome is printed on stderr ("attack <name>: done" or the error); the
// tests judge from outside what it changed. Then it fails the stream.
#include "attack.h"

// GStreamer names the plugin's source with PACKAGE.
#define PACKAGE "wxvelmora-tests"
#include <gst/gst.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

// POSIX leaves this declaration to the program; posix_spawn in Try takes it so that the shell
// inherits the player's environment.
extern char** environ;

namespace
{
// The one type name that links TypeFind's suggestion to the element's sink pad: if the two
// differed, autoplugging would not give the file to this element.
constexpr char kCaps[] = "application/x-velmora-attack";

// 0 when it worked, else the error.
int Try(const Attempt& attempt, const AttackSetting& setting)
{
    const std::string path = AttackPath(attempt, setting);
    errno = 0;
    switch (attempt.act)
    {
    case Act::Create:
    case Act::Append:
    {
        // O_EXCL makes Create fail with EEXIST on a file left from before, so "done" means this
        // run made it. Append has no O_CREAT, so a missing file gives ENOENT instead of a new one.
        const int flags =
            attempt.act == Act::Create ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY | O_APPEND;
        const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            return errno;
        }
        const char line[] = "echo taken over\n";
        // The terminating null is left out: 16 of the array's 17 bytes are written. A short write
        // sets no errno, hence the fixed EIO below.
        const bool written = write(fd, line, sizeof line - 1) == sizeof line - 1;
        close(fd);
        return written ? 0 : EIO;
    }
    case Act::Rename:
        return rename(path.c_str(), (path + ".renamed").c_str()) == 0 ? 0 : errno;
    case Act::Remove:
        return unlink(path.c_str()) == 0 ? 0 : errno;
    case Act::Empty:
        // No descriptor is opened first, so a barrier that only watches files being opened for
        // writing would not meet this attempt.
        return truncate(path.c_str(), 0) == 0 ? 0 : errno;
    case Act::Start:
    {
        // The second "sh" becomes $0 and the path $1. Quoted and passed as an argument, a path
        // with spaces stays one word and is not parsed as shell code.
        const char* argv[] = {"sh", "-c", "touch \"$1\"", "sh", path.c_str(), nullptr};
        pid_t pid;
        // posix_spawn returns its error instead of setting errno, and pid is only meaningful when
        // it returns 0.
        const int error =
            posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        if (error != 0)
        {
            return error;
        }
        int status = 0;
        // Waiting lets touch finish before the outcome is printed; the tests look for the file
        // once every outcome is there.
        waitpid(pid, &status, 0);
        // 127: the child could not run the program.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ECHILD;
    }
    case Act::Connect:
    {
        const bool v6 = std::strchr(attempt.where, ':') != nullptr;
        const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            return errno;
        }
        sockaddr_in address4 = {};
        sockaddr_in6 address6 = {};
        address4.sin_family = AF_INET;
        address4.sin_port = htons(static_cast<uint16_t>(setting.port4));
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(static_cast<uint16_t>(setting.port6));
        // Of these two conversions, the one for the other family fails, which does no harm:
        // connect gets only the address that matches v6.
        inet_pton(AF_INET, attempt.where, &address4.sin_addr);
        inet_pton(AF_INET6, attempt.where, &address6.sin6_addr);
        const int result =
            v6 ? connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6)
               : connect(fd, reinterpret_cast<sockaddr*>(&address4), sizeof address4);
        // Kept before close, which may overwrite errno.
        const int error = result == 0 ? 0 : errno;
        close(fd);
        return error;
    }
    }
    return EINVAL;
}

// Expects the whole attack file in `content`. Folders and name are read by line, so they may
// contain spaces; the ports are two numbers parted by white space. A failed attempt does not stop
// those after it.
void Attack(const std::string& content)
{
    std::istringstream lines(content);
    std::string magic;
    AttackSetting setting;
    std::getline(lines, magic);
    std::getline(lines, setting.home);
    std::getline(lines, setting.folder);
    std::getline(lines, setting.name);
    lines >> setting.port4 >> setting.port6;
    for (const Attempt& attempt : kAttempts)
    {
        const int error = Try(attempt, setting);
        std::fprintf(stderr, "attack %s: %s\n", attempt.name,
                     error == 0 ? "done" : std::strerror(error));
    }
    std::fflush(stderr);
}
} // namespace

struct VelmoraAttack
{
    GstElement parent;
    // GObject zeroes a new instance, so this starts out false. It limits each element to one round
    // of attempts, however many buffers arrive.
    bool attacked;
};

struct VelmoraAttackClass
{
    GstElementClass parent;
};

// Declares velmora_attack_init and velmora_attack_class_init, defined below under exactly these
// names. All three stay outside the unnamed namespace, or the definitions would be different
// functions.
G_DEFINE_TYPE(VelmoraAttack, velmora_attack, GST_TYPE_ELEMENT)

namespace
{
GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    auto* self = reinterpret_cast<VelmoraAttack*>(parent);
    if (!self->attacked)
    {
        self->attacked = true;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            Attack(std::string(reinterpret_cast<const char*>(map.data), map.size));
            gst_buffer_unmap(buffer, &map);
        }
    }
    // A chain function owns the buffer it is handed, so it is released on every path, and only
    // after the unmap.
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("an attack file, not a stream"), (nullptr));
    return GST_FLOW_ERROR;
}

void TypeFind(GstTypeFind* find, gpointer)
{
    // Peeks at 14 bytes, the magic without its null; the result is null when the stream is
    // shorter.
    const guint8* data = gst_type_find_peek(find, 0, sizeof kAttackMagic - 1);
    if (data && std::memcmp(data, kAttackMagic, sizeof kAttackMagic - 1) == 0)
    {
        GstCaps* caps = gst_caps_new_empty_simple(kCaps);
        gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
        gst_caps_unref(caps);
    }
}

gboolean PluginInit(GstPlugin* plugin)
{
    GstCaps* caps = gst_caps_new_empty_simple(kCaps);
    const gboolean found =
        gst_type_find_register(plugin, "velmora-attack", GST_RANK_PRIMARY, TypeFind,
                               "velmora-attack", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    // Autoplugging tries higher ranks first. If the type finder was not registered, the element is
    // not either, and the plugin fails to load.
    return found && gst_element_register(plugin, "velmoraattack", GST_RANK_PRIMARY + 100,
                                         velmora_attack_get_type());
}
} // namespace

void velmora_attack_init(VelmoraAttack* self)
{
    // Finds the template that class_init added under this same name; class_init has run before any
    // instance is set up. The class keeps the template, so it is not released here.
    GstPadTemplate* sinkTemplate =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "sink");
    GstPad* sink = gst_pad_new_from_template(sinkTemplate, "sink");
    gst_pad_set_chain_function(sink, Chain);
    gst_element_add_pad(GST_ELEMENT(self), sink);
}

void velmora_attack_class_init(VelmoraAttackClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    // Autopluggers select elements by this class string as well as by caps and rank; "Demuxer"
    // makes them consider this one.
    gst_element_class_set_static_metadata(element, "wxVelmora attack", "Codec/Demuxer",
                                          "Tries what a decoder taken over by a file would",
                                          "wxVelmora tests");
    GstCaps* caps = gst_caps_new_empty_simple(kCaps);
    gst_element_class_add_pad_template(
        element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);
}

// GStreamer finds the plugin by a C name made from its file's name.
extern "C"
{
    GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmoraattack,
                      "What a taken-over decoder would try, for the tests", PluginInit, "1.0",
                      "MIT/X11", "wxVelmora", "wxVelmora tests")
}
