#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// A hotkey as the desktop's shortcut services name it, for a virtual-key code of the key-name
// table with Alt, Control and Shift in HotkeyBackend's flag values.
struct DesktopKey {
    // Qt's key code with its modifier bits, as KDE's global shortcut service stores a key.
    int qtKeyCombination = 0;
    // The trigger text of the shortcut portal: "CTRL+SHIFT+a", modifiers then the key's keysym
    // name.
    QString portalTrigger;
};

// Nothing for a code outside the key-name table. The punctuation keys are named by what they
// type on the Japanese layout, the one the key-name table describes.
std::optional<DesktopKey> DesktopKeyFor(unsigned modifiers, std::uint16_t virtualKey);

}  // namespace platform
