/*
 * Turns registered hotkeys into passive key grabs on the root window of Qt's own X connection, and
 * recognises their key events in a native event filter. Register and Unregister grab and ungrab.
 * GrabAll expands one hotkey into a grab for each matching keycode and each subset of the lock
 * modifiers, and records every grab so that HotkeyFor can map an incoming keycode and state back
 * to its id. ReadKeyboard supplies the keymap and the Alt, NumLock and ScrollLock bits that
 * GrabAll uses. A keyboard change seen by the filter queues RegrabAll, which rereads them and
 * grabs everything again, and presses are reported through a queued HotkeyPressed, once per
 * physical press.
 */
#include "platform/X11HotkeyService.h"

#include "platform/Exception.h"
#include "platform/X11KeyTable.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
// xkb.h names a struct field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Lets unique_ptr release xcb replies and errors, which xcb allocates with malloc and leaves to
// the caller to free.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// The X modifier bit whose key list holds one of the keysym's keys; 0 when none does.
std::uint16_t ModifierMaskOf(xcb_get_modifier_mapping_reply_t* mapping, const X11Keymap& keymap,
                             std::uint32_t keysym)
{
    const std::vector<std::uint32_t> keycodes = keymap.KeycodesForKeysym(keysym);
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    // The mapping holds eight rows, one for each modifier bit in X order (Shift, Lock, Control,
    // Mod1 to Mod5), each keycodes_per_modifier wide, and the row index is the bit index: a match
    // in row 3 returns 1 << 3, the Mod1 bit. Zero entries are unused slots.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = table[modifier * perModifier + i];
            for (std::uint32_t wanted : keycodes) {
                if (keycode != 0 && keycode == wanted)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

bool IsKeypadDigit(std::uint16_t virtualKey)
{
    // Virtual-key codes 0x60 to 0x69 are the keypad digits, as in the key table's keypad range.
    return virtualKey >= 0x60 && virtualKey <= 0x69;
}

}  // namespace

X11HotkeyService::X11HotkeyService(QObject* parent) : HotkeyService(parent)
{
    // qGuiApp is null without an application object, and the interface is null on any platform but
    // xcb; either way construction ends before the filter is installed.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        throw Exception(QStringLiteral("システム全体のホットキーには X11 の画面が必要です。"));
    connection_ = x11->connection();
    // Grabs are made on the root window of the connection's first screen.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    ReadKeyboard();  // also makes sure the XKB extension is set up on this connection
    // XKB events arrive with the extension's first event code as their response type. It stays 0
    // when XKB is absent, and the filter then reacts only to the core MappingNotify.
    if (const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
        xkb && xkb->present)
        xkbFirstEvent_ = xkb->first_event;
    qGuiApp->installNativeEventFilter(this);
}

X11HotkeyService::~X11HotkeyService()
{
    // The filter is removed first so that no event is matched against hotkeys that are being
    // ungrabbed; this step is skipped when no application object remains.
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    for (auto& [id, hotkey] : hotkeys_)
        UngrabAll(hotkey);
    // xcb buffers requests; the flush sends the ungrabs out before the connection is left to Qt.
    xcb_flush(connection_);
}

void X11HotkeyService::ReadKeyboard()
{
    // emplace replaces any earlier keymap, so a call from RegrabAll picks up the new layout here.
    keymap_.emplace(X11Keymap::FromServer(connection_));
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_),
                                       nullptr));
    if (!mapping)
        throw Exception(
            QStringLiteral("キーボードの修飾キーの割り当てを X サーバーから読み取れません。"));
    // Alt is found through the key that carries Alt_L, and a layout without one falls back to
    // Mod1. NumLock and ScrollLock stay 0 when no key carries them, and GrabAll then leaves them
    // out of the lock subsets.
    altMask_ = ModifierMaskOf(mapping.get(), *keymap_, XKB_KEY_Alt_L);
    if (altMask_ == 0)
        altMask_ = XCB_MOD_MASK_1;
    numLockMask_ = ModifierMaskOf(mapping.get(), *keymap_, XKB_KEY_Num_Lock);
    scrollLockMask_ = ModifierMaskOf(mapping.get(), *keymap_, XKB_KEY_Scroll_Lock);
}

bool X11HotkeyService::Register(int id, unsigned modifiers, std::uint16_t virtualKey)
{
    // Replaces any hotkey of the same id; if the new grabs are refused, the id ends up with no
    // hotkey at all.
    Unregister(id);
    Hotkey hotkey{modifiers, virtualKey, {}};
    if (!GrabAll(hotkey))
        return false;
    // Stored only after every grab succeeded.
    hotkeys_.emplace(id, std::move(hotkey));
    return true;
}

void X11HotkeyService::Unregister(int id)
{
    const auto found = hotkeys_.find(id);
    if (found == hotkeys_.end())
        return;
    UngrabAll(found->second);
    hotkeys_.erase(found);
    // A key held now is released to whoever has the keyboard then.
    held_.clear();
    // Reset together with held_ so that a press after re-registration is not taken for a repeat.
    lastRelease_.reset();
    xcb_flush(connection_);
}

bool X11HotkeyService::GrabAll(Hotkey& hotkey)
{
    // base holds the hotkey's own modifiers as X bits; Ctrl+Alt, for example, gives Control |
    // altMask_.
    std::uint16_t base = 0;
    if (hotkey.modifiers & ModAlt)
        base |= altMask_;
    if (hotkey.modifiers & ModControl)
        base |= XCB_MOD_MASK_CONTROL;
    if (hotkey.modifiers & ModShift)
        base |= XCB_MOD_MASK_SHIFT;

    // Every subset of the lock bits; keypad digits only with NumLock on, as they only type digits
    // then.
    std::vector<std::uint16_t> lockSets{0};
    for (std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), numLockMask_, scrollLockMask_}) {
        // A lock bit that is already in base (for instance when Alt and NumLock share a bit) is
        // skipped. Each other lock doubles the list: with CapsLock, NumLock and ScrollLock all
        // present, the sets grow 1, 2, 4, 8. count is fixed before pushing, so sets added in this
        // round are not doubled again.
        if (lock == 0 || (base & lock))
            continue;
        const std::size_t count = lockSets.size();
        for (std::size_t i = 0; i < count; ++i)
            lockSets.push_back(lockSets[i] | lock);
    }
    // For a keypad digit with a NumLock bit, only the subsets that contain NumLock are grabbed, 4
    // of the 8 above; without a NumLock key, every subset is grabbed.
    const bool needsNumLock = IsKeypadDigit(hotkey.virtualKey) && numLockMask_ != 0;

    hotkey.grabs.clear();
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint32_t keycode : keymap_->KeycodesForVirtualKey(hotkey.virtualKey)) {
        for (std::uint16_t locks : lockSets) {
            if (needsNumLock && !(locks & numLockMask_))
                continue;
            const Grab grab{static_cast<std::uint8_t>(keycode),
                            static_cast<std::uint16_t>(base | locks)};
            // Every grab is sent before any is checked, and xcb_request_check then waits for each
            // outcome. Async modes keep the keyboard and the pointer from freezing when a grab
            // fires.
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, grab.modifiers,
                                                   grab.keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
            hotkey.grabs.push_back(grab);
        }
    }
    bool refused = hotkey.grabs.empty();  // the keyboard has no such key
    for (xcb_void_cookie_t cookie : cookies) {
        // BadAccess: another client holds this combination.
        std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(
            xcb_request_check(connection_, cookie));
        refused = refused || error != nullptr;
    }
    // On any refusal, all of this hotkey's grabs, the accepted ones included, are released and the
    // ungrabs flushed, so no partial hotkey remains.
    if (refused) {
        UngrabAll(hotkey);
        xcb_flush(connection_);
    }
    return !refused;
}

void X11HotkeyService::UngrabAll(Hotkey& hotkey)
{
    for (const Grab& grab : hotkey.grabs)
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
    // Clearing the list keeps HotkeyFor from matching keys that are no longer grabbed. No flush is
    // made here; the callers flush.
    hotkey.grabs.clear();
}

void X11HotkeyService::RegrabAll()
{
    // Cleared first, so a keyboard change that arrives while the regrab runs queues another one.
    regrabQueued_ = false;
    // Each Grab stores the old keycode, so the old grabs are released correctly before the keymap
    // is replaced and before any new grab is made.
    for (auto& [id, hotkey] : hotkeys_)
        UngrabAll(hotkey);
    ReadKeyboard();
    // A combination the new layout cannot give, or that another client took meanwhile, stays
    // without grabs until the hotkeys are registered again.
    for (auto& [id, hotkey] : hotkeys_)
        GrabAll(hotkey);
    xcb_flush(connection_);
}

std::optional<int> X11HotkeyService::HotkeyFor(std::uint8_t keycode, std::uint16_t state) const
{
    const std::uint16_t modifiers = state & 0xFF;  // without pointer buttons and XKB group bits
    for (const auto& [id, hotkey] : hotkeys_) {
        for (const Grab& grab : hotkey.grabs) {
            // Matching is exact, lock bits included. Because there is one grab for each lock
            // subset, Ctrl+A matches with CapsLock on, while Ctrl+Shift+A matches none and is
            // passed on to Qt.
            if (grab.keycode == keycode && grab.modifiers == modifiers)
                return id;
        }
    }
    return std::nullopt;
}

bool X11HotkeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Qt's xcb platform delivers its native events under this name; events of any other kind are
    // left alone.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent with SendEvent; it is masked off so that such events match by
    // type too.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Passive grabs deliver to the grab window, the root, so key events of Qt's own windows
        // are left to Qt.
        if (press->event != root_)
            return false;
        const std::optional<int> id = HotkeyFor(press->detail, press->state);
        if (!id)
            return false;
        // A held key comes again and again as presses: as presses alone, or (without detectable
        // auto-repeat) each after a release of the same time. One report per press.
        const bool repeat = held_.contains(press->detail) ||
                            (lastRelease_ && lastRelease_->keycode == press->detail &&
                             lastRelease_->time == press->time);
        // Example: a hotkey pressed at t=100 is reported. An auto-repeat pair of a release and a
        // press, both at t=600, sets lastRelease_ to that key at 600, and the press matches it and
        // is swallowed. A real release at t=900 followed by a press at 1200 differs in time, so
        // that press is reported again.
        held_.insert(press->detail);
        if (repeat)
            return true;
        // Reading the clipboard waits on other clients: never inside the filter.
        QMetaObject::invokeMethod(
            this, [this, id = *id] { emit HotkeyPressed(id); }, Qt::QueuedConnection);
        // Returning true keeps Qt from handling the hotkey's event itself.
        return true;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // erase returns the number of elements removed, so only releases of keys whose press this
        // filter took are consumed.
        if (release->event != root_ || !held_.erase(release->detail))
            return false;
        lastRelease_ = Release{release->detail, release->time};
        return true;
    }
    bool keyboardChanged = type == XCB_MAPPING_NOTIFY;
    // XKB sends all its events under one code and tells them apart by xkbType, which is read here
    // through the MapNotify layout.
    if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
        const std::uint8_t xkbType =
            reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event)->xkbType;
        keyboardChanged = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
    }
    // Several notifications of one change queue a single RegrabAll, which runs from the event loop
    // after the filter has returned.
    if (keyboardChanged && !hotkeys_.empty() && !regrabQueued_) {
        regrabQueued_ = true;
        QMetaObject::invokeMethod(this, &X11HotkeyService::RegrabAll, Qt::QueuedConnection);
    }
    // Keyboard-change events are always passed on, so Qt sees them too.
    return false;
}

}  // namespace platform
