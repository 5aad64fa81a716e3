/*
 * Table-driven checks of how pavlune sets itself up for a desktop session. From one SessionFacts
 * value it picks the Qt platform string, the hotkey service, the clipboard service, and a notice
 * with a summary and a list of problems. The onX11 flag is given by the table rather than taken
 * from the chosen platform, so the hotkey and clipboard choices are checked on their own.
 */
#include "pavlune/DesktopSession.h"

#include <gtest/gtest.h>

using pavlune::ClipboardKind;
using pavlune::HotkeyKind;
using pavlune::SessionFacts;

namespace {

struct Session {
    const char* name;
    SessionFacts facts;
    QByteArray qtPlatform;
    bool onX11;  // where Qt then runs
    HotkeyKind hotkeys;
    ClipboardKind clipboard;
    // True when the notice's problem list should be non-empty.
    bool somethingDoesNotWork;
};

// This protocol name is expected to appear in the summary when it is among the facts.
const QString kWlr = QStringLiteral("zwlr_data_control_manager_v1");

// In every row, the platform string is "xcb" exactly where onX11 is true, and "wayland;xcb"
// otherwise.
const Session kSessions[] = {
    {"X11",
     {false, true, {}, false, false},
     "xcb",
     true,
     HotkeyKind::X11Grabs,
     ClipboardKind::X11,
     false},
    {"Plasma 5.27 on Wayland",
     {true, true, kWlr, true, true},
     "wayland;xcb",
     false,
     HotkeyKind::KdeShortcuts,
     ClipboardKind::DataControl,
     false},
    {"sway without XWayland",
     {true, false, kWlr, false, false},
     "wayland;xcb",
     false,
     HotkeyKind::Portal,
     ClipboardKind::DataControl,
     true},
    {"GNOME 47 with XWayland",
     {true, true, {}, false, false},
     "xcb",
     true,
     HotkeyKind::X11Grabs,
     ClipboardKind::X11,
     true},
    {"GNOME 48 with XWayland",
     {true, true, {}, false, true},
     "xcb",
     true,
     HotkeyKind::Portal,
     ClipboardKind::X11,
     true},
    {"GNOME without XWayland",
     {true, false, {}, false, true},
     "wayland;xcb",
     false,
     HotkeyKind::Portal,
     ClipboardKind::QtOnly,
     true},
};

TEST(DesktopSession, EachDesktopGetsTheServicesThatWorkThereAndIsToldWhatDoesNot)
{
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.name);
        EXPECT_EQ(pavlune::ChooseQtPlatform(session.facts), session.qtPlatform);
        EXPECT_EQ(pavlune::ChooseHotkeys(session.facts, session.onX11), session.hotkeys);
        EXPECT_EQ(pavlune::ChooseClipboard(session.facts, session.onX11), session.clipboard);
        const pavlune::SessionNotice notice =
            pavlune::DescribeSession(session.facts, session.onX11);
        EXPECT_EQ(!notice.problems.isEmpty(), session.somethingDoesNotWork);
        // An X11 session needs no word; every Wayland one says what it uses.
        EXPECT_EQ(notice.summary.isEmpty(), !session.facts.wayland);
    }
}

// With these facts the hotkey choice is Portal and problems are reported. The problems text points
// to the command-line entry, and the summary names the data-control protocol it uses.
TEST(DesktopSession, WithoutAShortcutServiceTheCommandEntryIsOffered)
{
    const pavlune::SessionNotice sway =
        pavlune::DescribeSession({true, false, kWlr, false, false}, false);
    EXPECT_TRUE(sway.problems.contains(QStringLiteral("pavlune --convert")));
    EXPECT_TRUE(sway.summary.contains(kWlr));
}

}  // namespace
