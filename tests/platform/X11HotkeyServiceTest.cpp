// Runs under an X server of its own (see CMakeLists.txt): real grabs, real key events from xdotool.
#include "platform/X11HotkeyService.h"
#include "platform/X11Keymap.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using platform::HotkeyBackend;
using platform::X11HotkeyService;

namespace {

// A second X client, to hold combinations the way another program would.
class OtherClient {
public:
    // Opens a separate connection to the display named by the environment and keeps the root
    // window of its first screen, so its grabs compete with the service's grabs as another
    // program's would.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    // The checked grab waits for the server's verdict, so the result is true only when the server
    // reported no error, which means no other client already holds that exact keycode and modifier
    // mask.
    bool Grab(std::uint16_t virtualKey, std::uint16_t modifiers)
    {
        const xcb_keycode_t keycode = Keycode(virtualKey);
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    // The ungrab is sent unchecked; the flush pushes it to the server at once so a later grab by
    // another client finds the combination free.
    void Ungrab(std::uint16_t virtualKey, std::uint16_t modifiers)
    {
        xcb_ungrab_key(connection_, Keycode(virtualKey), root_, modifiers);
        xcb_flush(connection_);
    }

private:
    // Builds a keymap from the server's current layout on every call and takes its first keycode
    // for the virtual key; at() throws if the layout has no key for it.
    xcb_keycode_t Keycode(std::uint16_t virtualKey)
    {
        return static_cast<xcb_keycode_t>(
            platform::X11Keymap::FromServer(connection_).KeycodesForVirtualKey(virtualKey).at(0));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// An ASSERT here ends only this helper when xdotool exits nonzero; the calling test still
// continues.
void Xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// The ids reported within a short while after the keys were typed.
QList<int> PressedIdsAfter(X11HotkeyService& service, const QStringList& keys)
{
    // The spy exists before xdotool runs, and qWait turns the event loop for 300 ms, so presses
    // the service handles in that time are recorded; xdotool's exit code is ignored here.
    QSignalSpy spy(&service, &X11HotkeyService::HotkeyPressed);
    QStringList arguments{QStringLiteral("key")};
    arguments += keys;
    QProcess::execute(QStringLiteral("xdotool"), arguments);
    QTest::qWait(300);
    QList<int> ids;
    // The first signal argument is the registered id.
    for (const QList<QVariant>& arguments : spy)
        ids.append(arguments.at(0).toInt());
    return ids;
}

// Ctrl with virtual key 0x31 must be reported with Num_Lock and Caps_Lock both on, after the first
// toggle, and the second toggle restores them; an extra Shift or a bare key is not the registered
// combination and reports nothing.
TEST(X11HotkeyService, PressIsReportedAsItsIdWhateverTheLockKeys)
{
    X11HotkeyService service;
    ASSERT_TRUE(service.Register(7, HotkeyBackend::ModControl, 0x31));
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+1"}), QList<int>{7});
    Xdotool({"key", "Num_Lock", "Caps_Lock"});
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+1"}), QList<int>{7});
    Xdotool({"key", "Num_Lock", "Caps_Lock"});
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+shift+1", "1"}), QList<int>{});
    service.Unregister(7);
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+1"}), QList<int>{});
}

// Counts the presses of one key the X server sends, its repeats included.
class PressCounter : public QAbstractNativeEventFilter {
public:
    // The filter is installed on construction and removed on destruction, so it counts only during
    // its own scope.
    PressCounter() { qGuiApp->installNativeEventFilter(this); }
    ~PressCounter() override { qGuiApp->removeNativeEventFilter(this); }
    int presses = 0;

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Masking with 0x7F drops the bit the server sets on events sent by another client, so
        // real and sent presses are counted alike; any key's press counts. Returning false passes
        // every event on to the service's filter.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
            ++presses;
        return false;
    }
};

TEST(X11HotkeyService, AHeldKeyIsOnePressAndEachNewPressCounts)
{
    X11HotkeyService service;
    ASSERT_TRUE(service.Register(5, HotkeyBackend::ModControl, 0x37));
    QSignalSpy spy(&service, &X11HotkeyService::HotkeyPressed);
    // Filters run last-installed first: this one sees the presses before the service takes them.
    PressCounter counter;
    Xdotool({"keydown", "ctrl+7"});
    // Held past the server's repeat delay, so that the key repeats.
    QTest::qWait(1500);
    Xdotool({"keyup", "ctrl+7"});
    QTest::qWait(300);
    EXPECT_GT(counter.presses, 3);
    // The server's repeats give more than three raw presses, yet the held key is reported once;
    // two separate taps afterwards give two reports.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+7", "ctrl+7"}), (QList<int>{5, 5}));
}

TEST(X11HotkeyService, BareKeyAndKeypadDigitAreGrabbed)
{
    X11HotkeyService service;
    // Modifiers 0 registers the bare key, and 0x65 is keypad 5, which types KP_5 only while
    // Num_Lock is on.
    ASSERT_TRUE(service.Register(1, 0, 0x41));
    ASSERT_TRUE(service.Register(2, HotkeyBackend::ModAlt | HotkeyBackend::ModShift, 0x65));
    Xdotool({"key", "Num_Lock"});
    EXPECT_EQ(PressedIdsAfter(service, {"a", "alt+shift+KP_5"}), (QList<int>{1, 2}));
    Xdotool({"key", "Num_Lock"});
}

TEST(X11HotkeyService, CombinationHeldElsewhereFailsAndLeavesNoGrabOfOurs)
{
    OtherClient other;
    // The other program holds only the CapsLock variant: our plain grab succeeds first, then fails.
    ASSERT_TRUE(other.Grab(0x32, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK));
    X11HotkeyService service;
    // Register must undo the grabs it already made before failing: once the other client drops its
    // CapsLock variant, it can grab plain Ctrl+2, and typing Ctrl+2 reports nothing to the
    // service.
    EXPECT_FALSE(service.Register(3, HotkeyBackend::ModControl, 0x32));
    other.Ungrab(0x32, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK);
    EXPECT_TRUE(other.Grab(0x32, XCB_MOD_MASK_CONTROL));
    EXPECT_EQ(PressedIdsAfter(service, {"ctrl+2"}), QList<int>{});
}

TEST(X11HotkeyService, UnregisterAndDestructionReleaseTheCombination)
{
    OtherClient other;
    {
        X11HotkeyService service;
        ASSERT_TRUE(service.Register(1, HotkeyBackend::ModControl | HotkeyBackend::ModShift, 0x41));
        ASSERT_TRUE(service.Register(2, HotkeyBackend::ModControl, 0x70));
        // While the service holds Ctrl+Shift with 0x41, the other client cannot grab it;
        // Unregister(1) frees only that one, and Ctrl with 0x70 stays held until the service is
        // destroyed.
        EXPECT_FALSE(other.Grab(0x41, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        service.Unregister(1);
        EXPECT_TRUE(other.Grab(0x41, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        EXPECT_FALSE(other.Grab(0x70, XCB_MOD_MASK_CONTROL));
    }
    EXPECT_TRUE(other.Grab(0x70, XCB_MOD_MASK_CONTROL));
}

TEST(X11HotkeyService, NewKeyboardLayoutIsGrabbedAgain)
{
    X11HotkeyService service;
    ASSERT_TRUE(service.Register(4, HotkeyBackend::ModControl, 0x41));
    // The 300 ms waits give the service time to see the layout change and grab again. The US
    // layout is restored before the expectation, so a failure does not leave the French layout for
    // later tests.
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {"fr"}), 0);
    QTest::qWait(300);
    // On AZERTY "a" is another physical key: only a fresh grab catches it.
    const QList<int> ids = PressedIdsAfter(service, {"ctrl+a"});
    QProcess::execute(QStringLiteral("setxkbmap"), {"us"});
    QTest::qWait(300);
    EXPECT_EQ(ids, QList<int>{4});
}

}  // namespace
