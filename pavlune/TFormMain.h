#pragma once

#include "pavlune/DesktopSession.h"
#include "pavlune/TPavluneConfig.h"
#include "platform/ClipboardReader.h"
#include "platform/HotkeyBackend.h"
#include "platform/QtClipboard.h"

#include <QMainWindow>

#include <map>
#include <set>

class QAction;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;

namespace pavlune {

// Pavlune's only top-level window: the list of hotkey entries and the commands that edit it.
// Minimised it goes to the tray, where the entries in force are live hotkeys; brought back,
// it releases them, so the list is only ever edited while no hotkey is live.
class TFormMain : public QMainWindow {
    Q_OBJECT

public:
    // hotkeys: what registers the system-wide hotkeys; clipboard: what reads the clipboard's text.
    // Neither is owned; both must outlive the window.
    TFormMain(platform::HotkeyBackend& hotkeys, platform::ClipboardReader& clipboard,
              QWidget* parent = nullptr);
    ~TFormMain() override;

    // Where converted text goes; Qt's own clipboard unless set. Not owned.
    void SetClipboardWriter(platform::ClipboardWriter& writer) { writer_ = &writer; }
    // What the tray tooltip and a one-time message box tell about the desktop session.
    void SetSessionNotice(const SessionNotice& notice);

    void RefreshList();
    QString MakeBalloonText() const;
    bool RegisterHotKeys();
    void UnregisterHotKeys();

    const std::set<int>& RegisteredIds() const { return FRegisteredIds; }
    bool InTray() const { return inTray_; }

    QTreeWidget* ListView1;
    QWidget* Panel1;
    QPushButton* BtnItemInsert;
    QPushButton* BtnItemUpdate;
    QPushButton* BtnItemDelete;
    QWidget* PanelButton;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QSystemTrayIcon* TrayIcon1;
    QMenu* PopupMenu1;

    QAction* ActionFileClose;
    QAction* ActionConfig;
    QAction* ActionHelpAbout;
    QAction* ActionHelpTopic;
    QAction* ActionConfigDefault;
    QAction* ActionConfigGeneral;
    QAction* ActionItemInsert;
    QAction* ActionItemUpdate;
    QAction* ActionItemDelete;

public slots:
    // A hotkey press, by id; ids not registered now, or past the end of the list, are ignored.
    void WMHotKey(int id);
    // Converts the clipboard's text with the entry's conversion and leaves only the result on
    // it. A clipboard without text is left alone. A read that fails, or a failed conversion,
    // leaves it as it was and throws platform::Exception saying why.
    void ConvertClipboard(int index);
    // The command entry's conversion, by the entry's position counted from 1: empty when done,
    // else the message, which is also shown as a failed hotkey's is.
    QString ConvertForCommand(int position);

    void ActionFileCloseExecute();
    void ActionConfigExecute();
    void ActionHelpAboutExecute();
    void ActionHelpTopicExecute();
    void ActionConfigDefaultExecute();
    void ActionConfigGeneralExecute();
    void ActionItemInsertExecute();
    void ActionItemUpdateExecute();
    void ActionItemDeleteExecute();
    void BitBtn1Click();
    void ListView1Click();

    void AppMinimize();
    void AppIdleRegister();
    void AppIdleStartup();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* MakeAction(const QString& name, const QString& caption, const QString& hint);
    void BuildControls();
    void BuildMenus();
    int SelectedRow() const;
    void SelectRow(int row);
    static bool OnWayland();
    void GoToTrayOnceShown();
    void GoToTray();
    void BringBack();
    void ShowBalloon();
    void SayOnceWhatDoesNotWork();

    platform::HotkeyBackend& hotkeys_;
    platform::ClipboardReader& clipboard_;
    platform::QtClipboardWriter qtWriter_;
    platform::ClipboardWriter* writer_ = &qtWriter_;
    SessionNotice notice_;
    TPavluneConfig FConfig;
    std::set<int> FRegisteredIds;
    // The keys the desktop bound to the entries, where it decides them, by id; until the list
    // changes.
    std::map<int, QString> desktopKeys_;
    bool inTray_ = false;
    bool noticeShown_ = false;
};

}  // namespace pavlune
