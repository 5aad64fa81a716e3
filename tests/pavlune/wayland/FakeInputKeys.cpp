// Presses keys through KWin's own input path (its fake-input protocol), as a keyboard would:
// the focused window and the global shortcuts see them as real key presses.
// Usage: pavlune_wayland_keys COMBINATION...   e.g. ctrl+1 ctrl+shift+f5
// KWin offers the protocol only to a program whose desktop entry asks for it.
#include "fake-input-client.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    // Only version 4 or later is accepted, and it is bound as version 4; otherwise fakeInput stays
    // null and main stops with 1 before sending anything.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t)
{}

const wl_registry_listener kListener{OnGlobal, OnGlobalRemove};

// Maps one case-sensitive key name to a Linux input key code, or -1 when the name is unknown.
// Example: "7" gives KEY_1 + 6 and "F5" gives KEY_F1 + 4, while "F11" and "F12" come from the
// table because the F rule covers only 1 to 10.
int KeyCode(const std::string& name)
{
    static const std::map<std::string, int> named{
        {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT},
        {"alt", KEY_LEFTALT},   {"Return", KEY_ENTER},
        {"Escape", KEY_ESC},    {"0", KEY_0},
        {"F11", KEY_F11},       {"F12", KEY_F12},
        {"a", KEY_A},           {"z", KEY_Z},
        {"x", KEY_X},
    };
    if (const auto found = named.find(name); found != named.end())
        return found->second;
    // The codes for 1 to 9 are consecutive, so an offset from KEY_1 reaches them; "0" is in the
    // table instead.
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9')
        return KEY_1 + (name[0] - '1');
    if (name.size() >= 2 && name[0] == 'F') {
        const int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 10)
            return KEY_F1 + number - 1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "the compositor offers no fake input to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "Kestrino tests", "pressing keys in a test");
    for (int i = 1; i < argc; ++i) {
        std::vector<int> keys;
        std::string combination = argv[i];
        // Splits the argument at each '+', so "ctrl+shift+F5" yields ctrl, shift and F5. An empty
        // part, as in "ctrl+", fails the lookup and ends the program with 2 before this
        // combination is pressed, though earlier arguments were already sent.
        for (std::size_t start = 0; start <= combination.size();) {
            const std::size_t plus = combination.find('+', start);
            const std::string part = combination.substr(
                start, plus == std::string::npos ? std::string::npos : plus - start);
            const int code = KeyCode(part);
            if (code < 0) {
                std::fprintf(stderr, "unknown key %s\n", part.c_str());
                return 2;
            }
            keys.push_back(code);
            if (plus == std::string::npos)
                break;
            start = plus + 1;
        }
        // Presses go in written order and releases in reverse, so "ctrl+shift+F5" holds ctrl and
        // shift around F5 as a chord.
        for (int key : keys)
            org_kde_kwin_fake_input_keyboard_key(fakeInput, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            org_kde_kwin_fake_input_keyboard_key(fakeInput, *key, WL_KEYBOARD_KEY_STATE_RELEASED);
        // The roundtrip makes the compositor process this combination before the next argument's
        // keys are sent.
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
