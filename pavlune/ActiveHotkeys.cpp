/*
 * Registers the enabled key-config entries as hotkeys with a backend, releases them again, and
 * builds a text listing each enabled entry's caption and key. Registration and release share the
 * caller's registeredIds set, so UnregisterHotKeys frees exactly what RegisterHotKeys recorded,
 * even after a partial failure.
 */
#include "pavlune/ActiveHotkeys.h"

#include <map>
#include <utility>

namespace pavlune {

using platform::HotkeyBackend;

unsigned HotkeyModifiersOf(const TPavluneKeyConfig& entry)
{
    return (entry.Alt ? HotkeyBackend::ModAlt : 0u) |
           (entry.Ctrl ? HotkeyBackend::ModControl : 0u) |
           (entry.Shift ? HotkeyBackend::ModShift : 0u);
}

bool RegisterHotKeys(const std::vector<TPavluneKeyConfig>& entries, HotkeyBackend& backend,
                     std::set<int>& registeredIds)
{
    registeredIds.clear();
    // The duplicate check comes before backend.Register, so a repeated combination is refused
    // without registering it.
    std::set<std::pair<unsigned, std::uint16_t>> combinations;
    std::map<int, QString> descriptions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TPavluneKeyConfig& entry = entries[i];
        if (!entry.IsEnabled())
            continue;
        // The id is the index in the whole list, disabled entries included, so ids can have gaps:
        // with only entries 0 and 2 enabled, the ids are 0 and 2.
        const int id = static_cast<int>(i);
        const unsigned modifiers = HotkeyModifiersOf(entry);
        if (!combinations.insert({modifiers, entry.Key}).second)
            return false;
        if (!backend.Register(id, modifiers, entry.Key))
            return false;
        registeredIds.insert(id);
        descriptions[id] = entry.Caption;
    }
    // Reached only when every enabled entry registered; with none enabled, Activate gets an empty
    // map.
    return backend.Activate(descriptions);
}

void UnregisterHotKeys(HotkeyBackend& backend, std::set<int>& registeredIds)
{
    for (int id : registeredIds)
        backend.Unregister(id);
    registeredIds.clear();
}

QString MakeBalloonText(const std::vector<TPavluneKeyConfig>& entries)
{
    QString text;
    for (const TPavluneKeyConfig& entry : entries) {
        if (entry.IsEnabled())
            text += entry.Caption + u':' + entry.KeyText + QStringLiteral("\r\n");
    }
    return text;
}

}  // namespace pavlune
