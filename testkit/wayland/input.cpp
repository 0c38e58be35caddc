// Input devices for a headless Wayland compositor that has none (sway's
// headless backend), made before the program under test starts and kept
// for the session, so that the program sees a seat with a keyboard and a
// pointer from its start: a virtual pointer, which sway's own cursor
// commands ("seat - cursor set X Y", "seat - cursor press button1") then
// move and press, and a virtual keyboard with one US keymap that never
// changes under the program. wtype makes a keyboard for each run, with a keymap of only the
// keys it types: GTK 3 took the keys, but its key bindings (Space or Return
// on a focused button) matched none of them.
//
//   wayland_input FIFO       reads keyboard commands, one a line, from FIFO:
//     key NAME...            presses and releases each key (an XKB keysym
//                            name: Tab, space, Return, Down...), with
//                            Shift where the keymap needs it
//     chord MOD... NAME      holds the modifiers (ctrl, shift, alt) over a key
//     type TEXT              types the text, character by character
// Ready once it prints "ready" on standard output.
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace
{
wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;
zwlr_virtual_pointer_manager_v1* pointers = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    {
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    {
        manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    {
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void GlobalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {Global, GlobalRemoved};

uint32_t Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

struct KeyStroke
{
    xkb_keycode_t code;
    bool shifted;
};

struct Keyboard
{
    wl_display* display;
    zwp_virtual_keyboard_v1* keyboard;
    xkb_keymap* keymap;
    std::map<xkb_keysym_t, KeyStroke> strokes;

    void Learn()
    {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
             code <= xkb_keymap_max_keycode(keymap); ++code)
        {
            for (xkb_level_index_t level = 0; level < 2; ++level)
            {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
                for (int i = 0; i < count; ++i)
                {
                    strokes.emplace(syms[i], KeyStroke{code, level == 1});
                }
            }
        }
    }

    uint32_t Mask(const char* name)
    {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        return index == XKB_MOD_INVALID ? 0 : 1u << index;
    }

    // The evdev code of a key is its XKB code less 8.
    void Press(xkb_keycode_t code, uint32_t modifiers)
    {
        zwp_virtual_keyboard_v1_modifiers(keyboard, modifiers, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard, Now(), code - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        wl_display_roundtrip(display);
    }

    bool Type(xkb_keysym_t sym, uint32_t modifiers)
    {
        const auto found = strokes.find(sym);
        if (found == strokes.end())
        {
            return false;
        }
        Press(found->second.code,
              modifiers | (found->second.shifted ? Mask(XKB_MOD_NAME_SHIFT) : 0));
        return true;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: wayland_input FIFO\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "wayland_input: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat || !manager || !pointers)
    {
        std::fprintf(stderr, "wayland_input: the compositor has no seat or virtual devices\n");
        return 1;
    }
    (void)zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
    {
        std::fprintf(stderr, "wayland_input: no US keymap\n");
        return 1;
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int file = memfd_create("keymap", MFD_CLOEXEC);
    if (file < 0 || write(file, text, size) != static_cast<ssize_t>(size))
    {
        std::fprintf(stderr, "wayland_input: cannot hand the keymap over\n");
        return 1;
    }
    free(text);
    Keyboard keyboard{display,
                      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat),
                      keymap,
                      {}};
    zwp_virtual_keyboard_v1_keymap(keyboard.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                   static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    close(file);
    keyboard.Learn();

    // Opened for writing too, so that the last writer closing it is no end.
    FILE* commands = std::fopen(argv[1], "r+");
    if (!commands)
    {
        std::perror("wayland_input: FIFO");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, commands))
    {
        std::string command(line);
        if (!command.empty() && command.back() == '\n')
        {
            command.pop_back();
        }
        const size_t space = command.find(' ');
        const std::string verb = command.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
        bool understood = true;
        if (verb == "type")
        {
            for (const char c : rest)
            {
                understood = keyboard.Type(xkb_utf32_to_keysym(static_cast<unsigned char>(c)), 0) &&
                             understood;
            }
        }
        else if (verb == "key" || verb == "chord")
        {
            std::istringstream words(rest);
            std::string word, last;
            uint32_t modifiers = 0;
            while (words >> word)
            {
                if (verb == "chord" && !last.empty())
                {
                    const char* mod = last == "ctrl"    ? XKB_MOD_NAME_CTRL
                                      : last == "shift" ? XKB_MOD_NAME_SHIFT
                                      : last == "alt"   ? XKB_MOD_NAME_ALT
                                                        : nullptr;
                    understood = mod && understood;
                    modifiers |= mod ? keyboard.Mask(mod) : 0;
                }
                if (verb == "key")
                {
                    understood =
                        keyboard.Type(xkb_keysym_from_name(word.c_str(), XKB_KEYSYM_NO_FLAGS), 0) &&
                        understood;
                }
                last = word;
            }
            if (verb == "chord")
            {
                understood = keyboard.Type(xkb_keysym_from_name(last.c_str(), XKB_KEYSYM_NO_FLAGS),
                                           modifiers) &&
                             understood;
            }
        }
        else
        {
            understood = false;
        }
        if (!understood)
        {
            std::fprintf(stderr, "wayland_input: cannot do \"%s\"\n", command.c_str());
        }
    }
    return 0;
}
