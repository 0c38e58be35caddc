// The running program as a Windows screen reader meets it: from another
// process, each control's window asked for its accessible object (MSAA,
// through oleacc), and its role, name and description read. The player
// gives names and descriptions; roles are Windows' own for each kind of
// control (push button, slider, text: Wine's oleacc calls them all "client").
#include "screen_reader_table.h"
#include "windows_program.h"

#include <wx/gdicmn.h>

#include <oleacc.h>

#include <cstdio>
#include <vector>

namespace
{
// The test starts the player, takes a Control record from each child window of its main window and
// compares the records with the kReadControls table. ReadAll gathers the window handles and Read
// fills one record per handle. A call that fails leaves a zero role or an empty text in the
// record, so reading goes on and the test's checks report the gap.
struct Control
{
    int x = 0, y = 0; // in the window's client area
    long role = 0;
    long systemRole = 0; // what Windows' standard object says of the window
    std::string roleText, name, description;
};

// Takes over the BSTR and frees it, so the caller must not use it again. Null gives an empty
// string.
std::string Utf8(BSTR text)
{
    const std::string result = text ? wxString(text).utf8_string() : std::string();
    SysFreeString(text);
    return result;
}

long RoleOf(IAccessible* accessible)
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role;
    VariantInit(&role);
    // A failed call or a role that is not a number gives 0, which the test rejects.
    return accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4 ? role.lVal : 0;
}

Control Read(HWND top, HWND child)
{
    Control control;
    RECT place;
    GetWindowRect(child, &place);
    POINT corner = {place.left, place.top};
    // GetWindowRect answers in screen coordinates. With the client area starting at (100, 200), a
    // child at (110, 230) becomes (10, 30), wherever the window stands.
    ScreenToClient(top, &corner);
    control.x = corner.x;
    control.y = corner.y;

    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))))
    {
        return control;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    // S_OK is compared exactly because S_FALSE, also a success code, means that there is no name.
    if (accessible->get_accName(self, &text) == S_OK)
    {
        control.name = Utf8(text);
    }
    // Utf8 has freed the name, so the old pointer must not linger.
    text = nullptr;
    if (accessible->get_accDescription(self, &text) == S_OK)
    {
        control.description = Utf8(text);
    }
    control.role = RoleOf(accessible);
    char roleText[64] = "";
    GetRoleTextA(static_cast<DWORD>(control.role), roleText, sizeof roleText);
    control.roleText = roleText;
    accessible->Release();

    IAccessible* standard = nullptr;
    // This object describes the window by its class alone, apart from anything the player
    // attached, and gives the role to compare with.
    if (SUCCEEDED(CreateStdAccessibleObject(child, static_cast<LONG>(OBJID_CLIENT),
                                            __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&standard))))
    {
        control.systemRole = RoleOf(standard);
        standard->Release();
    }
    return control;
}

std::vector<Control> ReadAll(HWND top)
{
    std::vector<HWND> children;
    // Nested children are visited too, not just direct ones.
    EnumChildWindows(
        top,
        [](HWND child, LPARAM found) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    std::vector<Control> controls;
    for (HWND child : children)
    {
        controls.push_back(Read(top, child));
    }
    return controls;
}

} // namespace

TEST(ScreenReader, ReadsARoleAndANameForEveryControl)
{
    RunningProgram program(WXVELMORA_EXE);
    ASSERT_TRUE(program.Window().id);
    const std::vector<Control> controls = ReadAll(program.Handle());
    for (const Control& control : controls)
    {
        std::printf("[ msaa     ] %-14s \"%s\" (%d, %d) \"%s\"\n", control.roleText.c_str(),
                    control.name.c_str(), control.x, control.y, control.description.c_str());
    }

    for (const ReadControl& expected : kReadControls)
    {
        SCOPED_TRACE(testing::Message() << "\"" << expected.name << "\"");
        const Control* found = nullptr;
        for (const Control& control : controls)
        {
            if (control.name == expected.name)
            {
                found = &control;
            }
        }
        ASSERT_NE(found, nullptr) << "not read";
        EXPECT_EQ(wxPoint(found->x, found->y), wxPoint(expected.x, expected.y));
        // Without this check, two failed readings would pass the next one as 0 == 0.
        EXPECT_NE(found->role, 0);
        EXPECT_EQ(found->role, found->systemRole) << "not the role Windows gives the control";
        // A null description in the table means that it is not checked.
        if (expected.description)
        {
            EXPECT_EQ(found->description, expected.description);
        }
    }
    // Nothing is read out as a bare role.
    for (const Control& control : controls)
    {
        // This covers controls outside the table too, such as one added later without a name.
        EXPECT_FALSE(control.name.empty())
            << control.roleText << " at (" << control.x << ", " << control.y << ") has no name";
    }
    // If an assertion above ends the test early, RunningProgram's destructor ends the player
    // instead.
    EXPECT_EQ(program.CloseAndWait(), 0u);
}
