#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace platform {

// System-wide hotkeys by id, as the programs register them: a key of the key-name table (a
// Windows virtual-key code) with Alt, Control and Shift in the flag values the ids are stored with.
class HotkeyBackend {
public:
    static constexpr unsigned ModAlt = 0x0001;
    static constexpr unsigned ModControl = 0x0002;
    static constexpr unsigned ModShift = 0x0004;

    virtual ~HotkeyBackend() = default;

    // False when the combination cannot be had (another program holds it, or the keyboard lacks
    // the key); nothing stays registered for the id then.
    virtual bool Register(int id, unsigned modifiers, std::uint16_t virtualKey) = 0;
    // Releases the id; an id that is not registered is ignored.
    virtual void Unregister(int id) = 0;
    // Called once every id of a set has been registered: a backend that can only make the set
    // live as a whole (the desktop's shortcut portal) does so here. descriptions names each id for
    // the desktop's own list of shortcuts. False when the set could not be made live.
    virtual bool Activate(const std::map<int, QString>& descriptions)
    {
        (void)descriptions;
        return true;
    }
    // The key the desktop bound to a live id where the desktop decides; empty where the key
    // asked for is the one in force.
    virtual QString BoundKeyText(int id) const
    {
        (void)id;
        return {};
    }
};

}  // namespace platform
