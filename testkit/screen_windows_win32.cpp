/*
 * Answers questions about windows and screen pixels through the Win32 API. ViewableTopLevels
 * passes a Search through EnumWindows to Collect, which filters the windows and fills the caller's
 * vector. Grab copies a screen rectangle through a temporary bitmap, and SendDeleteWindow turns an
 * id from that vector back into a window handle.
 */
#include "screen_windows.h"

#include <windows.h>

#include <cstdint>

namespace
{
// Carries the wanted process and the result vector through the callback's single LPARAM; it
// doesn't own the vector.
struct Search
{
    DWORD pid;
    std::vector<TopLevel>* found;
};

// The first call measures the text including its terminator: "abc" gives 4, so the string gets 3
// characters and the terminator lands on its own closing null. A failed measurement gives an empty
// string.
std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Returns TRUE for skipped windows too, because FALSE would end the enumeration.
BOOL CALLBACK Collect(HWND window, LPARAM data)
{
    const Search& search = *reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.pid || !IsWindowVisible(window))
    {
        return TRUE;
    }
    TopLevel shown;
    // Window handles keep to 32 bits, on 64-bit Windows too.
    shown.id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window));
    // Holds 511 characters and the terminator; a longer title is cut.
    wchar_t title[512] = L"";
    GetWindowTextW(window, title, 512);
    shown.title = Utf8(title);
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    shown.x = origin.x;
    shown.y = origin.y;
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    shown.width = client.right;
    shown.height = client.bottom;
    // A frame the user cannot resize has no sizing border and no maximize box.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    shown.fixedSize = !(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX);
    search.found->push_back(shown);
    return TRUE;
}
} // namespace

std::vector<TopLevel> ViewableTopLevels(pid_t pid)
{
    std::vector<TopLevel> found;
    Search search{static_cast<DWORD>(pid), &found};
    // EnumWindows returns only after the last callback, so pointers to these locals stay valid
    // throughout.
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return found;
}

std::vector<unsigned long> Grab(int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY))
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // At 32 bits a pixel, rows need no padding, so one DWORD per pixel fits exactly.
        std::vector<DWORD> rows(static_cast<size_t>(width) * height);
        if (GetDIBits(memory, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS) == height)
        {
            pixels.assign(rows.begin(), rows.end());
        }
    }
    // The bitmap has to leave the memory context before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

void SendDeleteWindow(unsigned long window)
{
    // What the close box in the title bar sends.
    PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)), WM_SYSCOMMAND, SC_CLOSE,
                 0);
}
