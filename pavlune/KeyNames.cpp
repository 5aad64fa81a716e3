/*
 * Builds a fixed table of key codes and their display names once, then looks names up by code to
 * make the key texts shown for entries. The table holds 70 rows, and no two rows share a code, so
 * a lookup finds at most one row.
 */
#include "pavlune/KeyNames.h"

#include <algorithm>

namespace pavlune {

namespace {

std::vector<TKeyMap> BuildKeyMapList()
{
    std::vector<TKeyMap> rows;
    // 26 letters, 10 digits, 10 keypad digits, 12 function keys and 12 punctuation keys make
    // exactly 70.
    rows.reserve(70);
    // Names are lowercase while codes run upward from 0x41, so 'c' maps to 0x41 + 2 = 0x43.
    for (char16_t letter = u'a'; letter <= u'z'; ++letter)
        rows.emplace_back(static_cast<std::uint16_t>(0x41 + (letter - u'a')),
                          QString(QChar(letter)));
    for (int digit = 0; digit <= 9; ++digit)
        rows.emplace_back(static_cast<std::uint16_t>(0x30 + digit), QString::number(digit));
    // Keypad digits reuse the top-row names, so a name alone does not tell the two apart; 0xDC and
    // 0xE2 likewise share a backslash.
    for (int digit = 0; digit <= 9; ++digit)  // the numeric keypad
        rows.emplace_back(static_cast<std::uint16_t>(0x60 + digit), QString::number(digit));
    // F1 maps to 0x70 and F12 to 0x7B.
    for (int number = 1; number <= 12; ++number)
        rows.emplace_back(static_cast<std::uint16_t>(0x70 + number - 1),
                          QStringLiteral("F%1").arg(number));
    // The legends of the punctuation keys on the Japanese 106/109-key keyboard.
    const std::pair<std::uint16_t, const char16_t*> punctuation[] = {
        {0xBA, u":"}, {0xBB, u";"}, {0xBC, u","},  {0xBD, u"-"}, {0xBE, u"."}, {0xBF, u"/"},
        {0xC0, u"@"}, {0xDB, u"["}, {0xDC, u"\\"}, {0xDD, u"]"}, {0xDE, u"^"}, {0xE2, u"\\"},
    };
    for (const auto& [code, name] : punctuation)
        rows.emplace_back(code, QString::fromUtf16(name));
    return rows;
}

const std::vector<TKeyMap>& KeyMapRows()
{
    // A function-local static, built on first use; C++ guarantees the initialisation runs once
    // even across threads.
    static const std::vector<TKeyMap> rows = BuildKeyMapList();
    return rows;
}

const TKeyMap* FindRow(std::uint16_t code)
{
    const auto& rows = KeyMapRows();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [code](const TKeyMap& row) { return row.GetCode() == code; });
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace

std::vector<TKeyMap> GetKeyMapList()
{
    // Returns a copy of the shared table, so callers cannot change it.
    return KeyMapRows();
}

TKeyMap FindKeyMap(std::uint16_t code)
{
    const TKeyMap* row = FindRow(code);
    // An unknown code yields a row with code 0 and the name "ERROR" instead of failing.
    return row ? *row : TKeyMap(0, QStringLiteral("ERROR"));
}

bool IsKeyMapCode(std::uint16_t code)
{
    return FindRow(code) != nullptr;
}

QString MakeKeyText(bool shift, bool ctrl, bool alt, std::uint16_t key)
{
    // Key 0 means no key: the text is empty whatever modifiers are set.
    if (key == 0)
        return QString();
    QString text;
    if (shift)
        text += QStringLiteral("[Shift] + ");
    if (ctrl)
        text += QStringLiteral("[Ctrl] + ");
    if (alt)
        text += QStringLiteral("[Alt] + ");
    // Modifiers always come in the order Shift, Ctrl, Alt: shift and alt with 0x41 give "[Shift] +
    // [Alt] + a", and an unknown key ends in "ERROR".
    return text + FindKeyMap(key).GetName();
}

}  // namespace pavlune
