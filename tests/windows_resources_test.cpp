// What Windows reads out of the program file itself: the icon Explorer and
// the Start menu show, the manifest that chooses the controls' style and the
// DPI handling, and the version information of Properties > Details.
#include "windows_program.h"

#include <regex>
#include <set>
#include <vector>

namespace
{
// The tests read the built executable as data, without starting it, and compare its embedded
// resources with fixed expectations. ProgramPath gives the path that both ways of reading use:
// ProgramResources maps the file to fetch icon and manifest bytes, while the version test hands
// the path to Windows' version functions. IconSizes and VersionString then turn the raw blocks
// into values that can be compared. A resource that is not found comes back as an empty string, an
// empty set or "(missing)", so it shows up as a failed expectation. The manifest test also looks
// at the Common Controls library loaded into the test process itself.
std::wstring ProgramPath()
{
    wchar_t full[MAX_PATH] = L"";
    // With a full path LoadLibraryExW opens exactly this file; a bare name would send it through
    // its search directories.
    GetFullPathNameW(wxString(WXVELMORA_EXE).wc_str(), MAX_PATH, full, nullptr);
    return full;
}

// The program file loaded for its resources only, as Explorer reads it.
class ProgramResources
{
public:
    // Both flags map the file without running its code or resolving its imports.
    ProgramResources()
        : module_(LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ProgramResources()
    {
        if (module_)
        {
            FreeLibrary(module_);
        }
    }
    // A copy would free the same module handle a second time.
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    // Check this before reading: given a null module, FindResourceW searches the running test
    // program instead, which carries the same manifest.
    bool Loaded() const
    {
        return module_ != nullptr;
    }
    std::string Bytes(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found)
        {
            return {};
        }
        const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        // The length is passed explicitly because resource data is binary and may hold zero bytes.
        // The string is a copy, so it stays valid after the module is freed.
        return std::string(data, SizeofResource(module_, found));
    }
    // The icon group Explorer shows: the first in the file's order.
    std::string FirstIconGroup() const
    {
        std::wstring first;
        // The callback has no captures, so the result travels through the LONG_PTR argument. A
        // group numbered 1 is stored as "#1", a form FindResourceW accepts as that number, so
        // numbered and named groups both fit in one string.
        EnumResourceNamesW(
            module_, RT_GROUP_ICON,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL
            {
                *reinterpret_cast<std::wstring*>(found) =
                    IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name))
                                         : std::wstring(name);
                // FALSE stops the enumeration after the first group.
                return FALSE;
            },
            reinterpret_cast<LONG_PTR>(&first));
        return first.empty() ? std::string() : Bytes(RT_GROUP_ICON, first.c_str());
    }

private:
    HMODULE module_;
};

// The picture sizes of an icon group (GRPICONDIR: three words, then one
// 14-byte entry per picture, whose first byte is its width; 0 means 256).
std::set<int> IconSizes(const std::string& group)
{
    std::set<int> sizes;
    if (group.size() < 6)
    {
        return sizes;
    }
    // The count is the third word, low byte first: bytes 8 and 0 give 8. The casts keep bytes
    // above 127 from turning negative.
    const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5])
                                                                 << 8;
    // An entry counts only if it lies wholly inside the data. Eight entries need 6 + 14 * 8 = 118
    // bytes; with only 100 the loop stops after six, which end at byte 90.
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i)
    {
        const int width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.insert(width == 0 ? 256 : width);
    }
    return sizes;
}

std::string VersionString(const std::vector<char>& block, const wchar_t* field)
{
    wchar_t* value = nullptr;
    UINT length = 0;
    // The path selects one string table by language and code page, so a field present only in
    // another table counts as missing.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + field;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
    {
        return "(missing)";
    }
    return wxString(value).utf8_string();
}
} // namespace

TEST(Resources, TheFirstIconIsTheLaunchersInEverySizeWindowsAsksFor)
{
    ProgramResources program;
    ASSERT_TRUE(program.Loaded());
    // The sets must be equal, so an extra size fails as well as a missing one.
    EXPECT_EQ(IconSizes(program.FirstIconGroup()),
              (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

TEST(Resources, TheManifestAsksForStyledControlsAndScalesTheWindowAsAWhole)
{
    ProgramResources program;
    ASSERT_TRUE(program.Loaded());
    const std::string manifest = program.Bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    // The patterns allow for layout: \s+ accepts a line break between attributes, and [^>]*
    // accepts a namespace inside the tag.
    const auto has = [&](const char* pattern)
    { return std::regex_search(manifest, std::regex(pattern)); };
    EXPECT_TRUE(has(R"(name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0")"));
    EXPECT_TRUE(has(R"(<dpiAware[^>]*>false</dpiAware>)"));
    EXPECT_TRUE(has(R"(<dpiAwareness[^>]*>unaware</dpiAwareness>)"));
    EXPECT_TRUE(has(R"(<gdiScaling[^>]*>true</gdiScaling>)"));
    EXPECT_TRUE(has(R"(requestedExecutionLevel level="asInvoker")"));
    // This test program carries the same manifest: Windows has given it the
    // side-by-side Common Controls 6. (Wine's reports its version as 5.81,
    // so the library's own version number cannot tell.)
    wchar_t loaded[MAX_PATH] = L"";
    // GetModuleHandleW finds only a library already loaded, so this is the copy the test process
    // really uses.
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), loaded, MAX_PATH);
    const std::string library = wxString(loaded).Lower().utf8_string();
    EXPECT_NE(library.find("\\winsxs\\"), std::string::npos) << library;
    EXPECT_NE(library.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::string::npos)
        << library;
}

TEST(Resources, VersionInformationNamesTheProgramAndItsVersion)
{
    const std::wstring path = ProgramPath();
    DWORD ignored = 0;
    // The size is 0 when the file has no version information, which leaves the block empty for the
    // next check.
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty()) << "no version information";
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each 32-bit half packs two 16-bit numbers: 0x00010002 gives "1.2". The text always has four
    // parts, and WXVELMORA_VERSION must have them too.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, WXVELMORA_VERSION);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const struct
    {
        const wchar_t* field;
        std::string value;
    } fields[] = {
        {L"ProductName", "wxVelmora"},
        {L"FileDescription", "wxVelmora Mediaplayer"},
        {L"FileVersion", WXVELMORA_VERSION},
        {L"ProductVersion", WXVELMORA_VERSION},
        {L"OriginalFilename", "wxVelmora.exe"},
        {L"CompanyName", "wxVelmora developers"},
        {L"LegalCopyright", "Copyright (c) 2026 wxVelmora developers"},
    };
    for (const auto& field : fields)
    {
        EXPECT_EQ(VersionString(block, field.field), field.value) << wxString(field.field);
    }
}
