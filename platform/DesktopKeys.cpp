/*
 * Maps a virtual-key code and modifier flags to the two forms that desktop shortcut services use:
 * a Qt key combination and a portal trigger text. KeyFor resolves the key alone, from fixed code
 * ranges (letters, digits, keypad digits, F1 to F12) or from the punctuation table. DesktopKeyFor
 * then adds Control, Alt and Shift, in that fixed order, to both forms. A code that is not covered
 * gives no result.
 */
#include "platform/DesktopKeys.h"

#include "platform/HotkeyBackend.h"

#include <Qt>

#include <array>

namespace platform {
namespace {

struct PunctuationKey {
    std::uint16_t virtualKey;
    int qtKey;
    const char* keysymName;
};

// These codes have no arithmetic link to their Qt key, so they are listed; the search is linear
// and the first match wins.
constexpr std::array<PunctuationKey, 12> kPunctuation{{
    {0xBD, Qt::Key_Minus, "minus"},
    {0xDE, Qt::Key_AsciiCircum, "asciicircum"},
    {0xDC, Qt::Key_yen, "yen"},
    {0xC0, Qt::Key_At, "at"},
    {0xDB, Qt::Key_BracketLeft, "bracketleft"},
    {0xBB, Qt::Key_Semicolon, "semicolon"},
    {0xBA, Qt::Key_Colon, "colon"},
    {0xDD, Qt::Key_BracketRight, "bracketright"},
    {0xBC, Qt::Key_Comma, "comma"},
    {0xBE, Qt::Key_Period, "period"},
    {0xBF, Qt::Key_Slash, "slash"},
    {0xE2, Qt::Key_Backslash, "backslash"},
}};

struct Key {
    int qtKey;
    QString keysymName;
};

std::optional<Key> KeyFor(std::uint16_t virtualKey)
{
    // Letters map by offset: 0x43 gives Qt::Key_A + 2 (Key_C) and keysym "c", lowercase even when
    // Shift is set.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return Key{Qt::Key_A + (virtualKey - 0x41), QString(QChar(u'a' + (virtualKey - 0x41)))};
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return Key{Qt::Key_0 + (virtualKey - 0x30), QString(QChar(u'0' + (virtualKey - 0x30)))};
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        const int digit = virtualKey - 0x60;
        // The keypad bit is ORed into the key, so keypad 5 (0x65) differs from the main-row 5; its
        // keysym is "KP_5".
        return Key{static_cast<int>(Qt::KeypadModifier) | (Qt::Key_0 + digit),
                   QStringLiteral("KP_%1").arg(digit)};
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) {
        const int number = virtualKey - 0x70;
        // F-keys count from one: 0x70 gives F1, and 0x7B gives F12.
        return Key{Qt::Key_F1 + number, QStringLiteral("F%1").arg(number + 1)};
    }
    for (const PunctuationKey& key : kPunctuation) {
        if (key.virtualKey == virtualKey)
            return Key{key.qtKey, QString::fromLatin1(key.keysymName)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<DesktopKey> DesktopKeyFor(unsigned modifiers, std::uint16_t virtualKey)
{
    const std::optional<Key> key = KeyFor(virtualKey);
    if (!key)
        return std::nullopt;
    DesktopKey result;
    result.qtKeyCombination = key->qtKey;
    QString trigger;
    if (modifiers & HotkeyBackend::ModControl) {
        result.qtKeyCombination |= Qt::ControlModifier;
        trigger += QStringLiteral("CTRL+");
    }
    if (modifiers & HotkeyBackend::ModAlt) {
        result.qtKeyCombination |= Qt::AltModifier;
        trigger += QStringLiteral("ALT+");
    }
    if (modifiers & HotkeyBackend::ModShift) {
        result.qtKeyCombination |= Qt::ShiftModifier;
        trigger += QStringLiteral("SHIFT+");
    }
    result.portalTrigger = trigger + key->keysymName;
    return result;
}

}  // namespace platform
