/*
 * Turns the facts found about the desktop session into the Qt platform, the hotkey mechanism and
 * the clipboard route to use. It also writes the user-facing summary and problem texts.
 * DescribeSession calls the same two choosers, so what it reports always matches the choice made.
 */
#include "pavlune/DesktopSession.h"

#include <QStringList>

namespace pavlune {

QByteArray ChooseQtPlatform(const SessionFacts& facts)
{
    if (!facts.wayland)
        return QByteArrayLiteral("xcb");
    // A Wayland session without data-control but with an X display runs on X11, where the
    // clipboard is reached through XWayland.
    if (facts.dataControl.isEmpty() && facts.x11Display)
        return QByteArrayLiteral("xcb");
    // Falls back to X11 where Qt's Wayland plugin is missing.
    return QByteArrayLiteral("wayland;xcb");
}

HotkeyKind ChooseHotkeys(const SessionFacts& facts, bool onX11Platform)
{
    if (!facts.wayland)
        return HotkeyKind::X11Grabs;
    if (facts.kdeShortcuts)
        return HotkeyKind::KdeShortcuts;
    // Portal is also the result when no portal exists and Qt is not on X11, since grabs are
    // impossible there; DescribeSession reports that case as no hotkeys.
    if (facts.shortcutPortal || !onX11Platform)
        return HotkeyKind::Portal;
    // Wayland with neither KDE shortcuts nor a portal, but Qt on X11: keys are grabbed through
    // XWayland.
    return HotkeyKind::X11Grabs;
}

ClipboardKind ChooseClipboard(const SessionFacts& facts, bool onX11Platform)
{
    if (!facts.wayland)
        return ClipboardKind::X11;
    if (!facts.dataControl.isEmpty())
        return ClipboardKind::DataControl;
    // Without data-control, only the X11 platform reaches the clipboard; otherwise there is no
    // route left.
    return onX11Platform ? ClipboardKind::X11 : ClipboardKind::QtOnly;
}

SessionNotice DescribeSession(const SessionFacts& facts, bool onX11Platform)
{
    SessionNotice notice;
    // An X11 session yields an empty summary and empty problems, so nothing is shown.
    if (!facts.wayland)
        return notice;
    QStringList summary;
    QStringList problems;
    switch (ChooseHotkeys(facts, onX11Platform)) {
    case HotkeyKind::KdeShortcuts:
        summary << QStringLiteral("ホットキー: KDE のグローバルショートカット");
        break;
    case HotkeyKind::Portal:
        if (facts.shortcutPortal) {
            summary << QStringLiteral("ホットキー: デスクトップのショートカットポータル (キーはデス"
                                      "クトップが決めます)");
        } else {
            summary << QStringLiteral("ホットキー: なし");
            problems << QStringLiteral(
                "このデスクトップにはホットキーを登録する仕組み (KDE のグローバルショートカット、"
                "ショートカットポータル) がないため、ホットキーは使えません。"
                "デスクトップのキーボード設定で、キーにコマンド「pavlune --convert 番号」"
                "(番号は一覧の上から 1, 2, ...) を割り当ててください。");
        }
        break;
    case HotkeyKind::X11Grabs:
        summary << QStringLiteral("ホットキー: X11 (XWayland) のキー取得");
        problems << QStringLiteral(
            "このデスクトップにはホットキーを登録する仕組みがないため、ホットキーは X11 "
            "(XWayland) で動くプログラムの中でだけ働きます。Wayland で直接動くプログラムでは、"
            "デスクトップのキーボード設定でキーにコマンド「pavlune --convert 番号」(番号は一覧の"
            "上から 1, 2, ...) を割り当ててください。");
        break;
    }
    // Each case adds exactly one summary line, so the summary always has one hotkey line followed
    // by one clipboard line.
    switch (ChooseClipboard(facts, onX11Platform)) {
    case ClipboardKind::DataControl:
        summary << QStringLiteral("クリップボード: Wayland の %1").arg(facts.dataControl);
        break;
    case ClipboardKind::X11:
        summary << QStringLiteral("クリップボード: X11 (XWayland) 経由");
        problems << QStringLiteral(
            "このコンポジターはフォーカスのないプログラムにクリップボードを読み書きさせません "
            "(data-control に対応していません)。クリップボードは X11 (XWayland) を通して読み書き"
            "するため、Wayland で直接動くプログラムのテキストは、コンポジターが X11 側へ渡した"
            "ときだけ変換できます。確実に使うには X11 のセッション (GNOME on Xorg など) で"
            "ログインしてください。");
        break;
    case ClipboardKind::QtOnly:
        summary << QStringLiteral("クリップボード: なし");
        problems << QStringLiteral(
            "このコンポジターはフォーカスのないプログラムにクリップボードを読み書きさせず "
            "(data-control に対応していません)、X11 (XWayland) もないため、クリップボードを"
            "変換できません。X11 のセッションでログインしてください。");
        break;
    }
    notice.summary = summary.join(u'\n');
    // Problems are separated by a blank line; the text stays empty when neither switch added one,
    // for example KDE shortcuts plus data-control.
    notice.problems = problems.join(QStringLiteral("\n\n"));
    return notice;
}

}  // namespace pavlune
