#include "image_loaders.h"

#include <dirent.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{
// glycin's loaders, as Debian and the other distributions install them
// (one folder for each version of glycin's protocol, "2+" today).
constexpr char kLoaderFolder[] = "/usr/libexec/glycin-loaders";

std::string temporaryFolder, temporaryParent, interpreter;

bool IsOwnFolder(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

// The dynamic loader this program was started through (the kernel loaded
// it at AT_BASE): the loaders, built for the same system, start through it.
int FindInterpreter(dl_phdr_info* object, size_t, void*)
{
    if (object->dlpi_addr == getauxval(AT_BASE) && object->dlpi_name && *object->dlpi_name)
    {
        interpreter = object->dlpi_name;
        return 1;
    }
    return 0;
}
} // namespace

ImageLoading PrepareImageLoading()
{
    ImageLoading loading;
    struct stat info;
    if (stat(kLoaderFolder, &info) != 0 || !S_ISDIR(info.st_mode))
    {
        return loading;
    }
    dl_iterate_phdr(FindInterpreter, nullptr);
    loading.loaders = kLoaderFolder;
    loading.interpreter = interpreter.empty() ? nullptr : interpreter.c_str();

    // $XDG_RUNTIME_DIR is the user's alone and is emptied when the user
    // logs out: the player's folder there is kept between runs, and each
    // run makes a folder of its own in it, removed at its end. Without one
    // (a session that logind did not start), the same in the temporary
    // folder, under a name of the user's that is checked to be the user's
    // own. Nothing reads a program, a library or a setting from either.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temporary = std::getenv("TMPDIR");
    if (runtime && *runtime == '/')
    {
        temporaryParent = std::string(runtime) + "/wxvelmora";
    }
    else
    {
        temporaryParent = std::string(temporary && *temporary == '/' ? temporary : "/tmp") +
                          "/wxvelmora-" + std::to_string(getuid());
    }
    mkdir(temporaryParent.c_str(), 0700);
    std::string folder = temporaryParent + "/XXXXXX";
    if (!IsOwnFolder(temporaryParent) || !mkdtemp(folder.data()))
    {
        temporaryParent.clear();
        return loading;
    }
    temporaryFolder = folder;
    setenv("TMPDIR", temporaryFolder.c_str(), 1);
    loading.temporaryFolder = temporaryFolder.c_str();
    loading.temporaryParent = temporaryParent.c_str();
    return loading;
}

void LoadImagesUnderThePlayersConfinement(const ImageLoading& images)
{
    if (images.loaders)
    {
        setenv("GLYCIN_DISABLE_SANDBOX", "i-know-the-risks", 1);
    }
}

void RemoveTemporaryFolder()
{
    if (temporaryFolder.empty())
    {
        return;
    }
    // Only files are made there (gdk-pixbuf's copies of the images).
    if (DIR* folder = opendir(temporaryFolder.c_str()))
    {
        while (const dirent* entry = readdir(folder))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
            {
                unlinkat(dirfd(folder), name.c_str(), 0);
            }
        }
        closedir(folder);
    }
    rmdir(temporaryFolder.c_str());
    temporaryFolder.clear();
}
