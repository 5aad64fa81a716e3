#pragma once

#include <QByteArray>
#include <QString>

namespace pavlune {

// What the desktop session offers Pavlune, as found at start.
struct SessionFacts {
    bool wayland = false;         // a Wayland compositor is named (WAYLAND_DISPLAY)
    bool x11Display = false;      // an X server is named (DISPLAY): the session's own, or XWayland
    QString dataControl;          // the compositor's data-control global; empty when none
    bool kdeShortcuts = false;    // KDE's global shortcut service is on the session bus
    bool shortcutPortal = false;  // the desktop's portal offers global shortcuts
};

enum class HotkeyKind { X11Grabs, KdeShortcuts, Portal };
enum class ClipboardKind { X11, DataControl, QtOnly };

// The Qt platform to run on: X11 in an X11 session; in a Wayland session Wayland itself, unless
// the compositor offers no clipboard without focus and XWayland does (GNOME), where X11 reaches
// more. An empty result leaves the choice to the user's QT_QPA_PLATFORM.
QByteArray ChooseQtPlatform(const SessionFacts& facts);

HotkeyKind ChooseHotkeys(const SessionFacts& facts, bool onX11Platform);
ClipboardKind ChooseClipboard(const SessionFacts& facts, bool onX11Platform);

// What Pavlune tells the user about a Wayland session: how it takes the keys and the clipboard,
// and what does not work here and what to do instead.
struct SessionNotice {
    QString summary;   // one line per service in use; shown in the tray icon's tooltip
    QString problems;  // empty when everything works; otherwise shown once in a message box
};
SessionNotice DescribeSession(const SessionFacts& facts, bool onX11Platform);

}  // namespace pavlune
