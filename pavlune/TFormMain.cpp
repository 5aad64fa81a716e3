/*
 * Runs Pavlune's main window: a list of hotkey entries held in a TPavluneConfig, with commands to
 * add, change, delete or reset them; each of these saves the config and drops the desktop's key
 * texts. The window alternates between two states. Shown, no hotkey is registered; in the tray,
 * GoToTray hides or iconifies it, and AppIdleRegister, queued after that, registers the entries'
 * hotkeys, while ActionConfigExecute and BringBack undo it. Hotkey presses reach WMHotKey by id,
 * and the command entry's requests reach ConvertForCommand; both convert the clipboard through
 * writer_. Minimising, the OK button and the start-minimised setting all lead into GoToTray.
 */
#include "pavlune/TFormMain.h"

#include "appsupport/HelpWindow.h"
#include "appsupport/MessageBoxes.h"
#include "appsupport/TApplication.h"
#include "appsupport/TFormMirabekAboutBox.h"
#include "pavlune/ActiveHotkeys.h"
#include "pavlune/ClipboardConversion.h"
#include "pavlune/TFormPavluneConfigGeneral.h"
#include "pavlune/TFormPavluneKeyConf.h"
#include "pavlune/TaskTypes.h"
#include "platform/Exception.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace pavlune {
namespace {

// The help context ActionHelpTopicExecute opens.
constexpr int kHelpContextOverview = 1;
// Designed client size; the constructor widens it only when the columns need more.
constexpr int kClientWidth = 363;
constexpr int kClientHeight = 355;  // below the menu bar

// Column indexes of ListView1 shared by construction, RefreshList and the constructor's width sum.
enum Column { ColumnCaption = 0, ColumnKey = 1, ColumnEnabled = 2 };

// Template the Add dialog opens with: the hiragana task type, captioned with that type's name.
TPavluneKeyConfig NewEntry()
{
    return TPavluneKeyConfig(ttHiragana, false, true, false, 0x31, true,
                             TaskTypeTexts[ttHiragana].Name.toString(), tgAll);
}

QPushButton* CommandButton(QAction* action, const QString& name, QWidget* parent)
{
    // The caption is copied once, so later changes to the action's text do not reach the button.
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(name);
    // As in a dialog: Enter presses the button that has the focus.
    button->setAutoDefault(true);
    // Clicking triggers the action, so the button and its menu item run the same slot.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

}  // namespace

TFormMain::TFormMain(platform::HotkeyBackend& hotkeys, platform::ClipboardReader& clipboard,
                     QWidget* parent)
    : QMainWindow(parent), hotkeys_(hotkeys), clipboard_(clipboard)
{
    setObjectName(QStringLiteral("FormMain"));
    // BuildControls comes first: it creates the actions and TrayIcon1 that BuildMenus adds to
    // menus and gives a context menu.
    BuildControls();
    BuildMenus();
    setWindowTitle(QGuiApplication::applicationDisplayName());
    TrayIcon1->setToolTip(QGuiApplication::applicationDisplayName());

    // Loaded before RefreshList so the column widths below are measured on the saved entries.
    FConfig.Load();
    RefreshList();
    int columnsWidth = 0;
    for (int column = ColumnCaption; column <= ColumnEnabled; ++column) {
        ListView1->resizeColumnToContents(column);
        columnsWidth += ListView1->columnWidth(column);
    }
    // 363 x 355 below the menu bar, centred on the desktop; wider where the desktop's font, larger
    // than the designed one, needs it for the columns.
    const int listWidth = columnsWidth + 2 * ListView1->frameWidth() +
                          ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: columns 300 + frame 2 x 1 + scroll bar 16 = 318, plus the panel's 72 and 32 gives
    // 422, wider than 363, so 422 is used. The height adds the menu bar's to 355.
    const QSize size(std::max(kClientWidth, listWidth + Panel1->width() + 32),
                     kClientHeight + menuBar()->sizeHint().height());
    setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen()->availableGeometry()));
    // Selecting the first row fires itemSelectionChanged, which shows its hint.
    if (ListView1->topLevelItemCount() > 0)
        SelectRow(0);

    TrayIcon1->show();
    // Deferred until the event loop runs, so a load warning or the move to the tray comes after
    // construction.
    QTimer::singleShot(0, this, &TFormMain::AppIdleStartup);
}

TFormMain::~TFormMain()
{
    // Releases whatever hotkeys are still registered.
    UnregisterHotKeys();
}

QAction* TFormMain::MakeAction(const QString& name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        // A hint is "tooltip|status tip". Without a bar indexOf gives -1: left(-1) and mid(0) both
        // return the whole hint.
        const qsizetype bar = hint.indexOf(u'|');
        action->setToolTip(hint.left(bar));
        action->setStatusTip(hint.mid(bar + 1));
    }
    return action;
}

void TFormMain::BuildControls()
{
    ActionFileClose = MakeAction(QStringLiteral("ActionFileClose"), QStringLiteral("閉じる(&X)"),
                                 QStringLiteral("閉じる|閉じる"));
    ActionConfig = MakeAction(QStringLiteral("ActionConfig"), QStringLiteral("設定(&S)"),
                              QStringLiteral("メイン画面を表示|メイン画面を表示"));
    ActionHelpAbout =
        MakeAction(QStringLiteral("ActionHelpAbout"), QStringLiteral("バージョン情報(&Z)"),
                   QStringLiteral("バージョン情報|バージョン情報"));
    ActionHelpTopic =
        MakeAction(QStringLiteral("ActionHelpTopic"), QStringLiteral("トピックの検索(&H)"),
                   QStringLiteral("トピックの検索|トピックの検索"));
    ActionConfigDefault =
        MakeAction(QStringLiteral("ActionConfigDefault"), QStringLiteral("初期設定に戻す(&A)"),
                   QStringLiteral("設定を初期状態に戻す|設定を初期状態に戻す"));
    ActionConfigGeneral =
        MakeAction(QStringLiteral("ActionConfigGeneral"), QStringLiteral("全般設定(&G)"),
                   QStringLiteral("全般設定|全般設定"));
    // The three item actions have no hint.
    ActionItemInsert =
        MakeAction(QStringLiteral("ActionItemInsert"), QStringLiteral("追加(&A)"), {});
    ActionItemUpdate =
        MakeAction(QStringLiteral("ActionItemUpdate"), QStringLiteral("修正(&U)"), {});
    ActionItemDelete =
        MakeAction(QStringLiteral("ActionItemDelete"), QStringLiteral("削除(&D)"), {});

    connect(ActionFileClose, &QAction::triggered, this, &TFormMain::ActionFileCloseExecute);
    connect(ActionConfig, &QAction::triggered, this, &TFormMain::ActionConfigExecute);
    connect(ActionHelpAbout, &QAction::triggered, this, &TFormMain::ActionHelpAboutExecute);
    connect(ActionHelpTopic, &QAction::triggered, this, &TFormMain::ActionHelpTopicExecute);
    connect(ActionConfigDefault, &QAction::triggered, this, &TFormMain::ActionConfigDefaultExecute);
    connect(ActionConfigGeneral, &QAction::triggered, this, &TFormMain::ActionConfigGeneralExecute);
    connect(ActionItemInsert, &QAction::triggered, this, &TFormMain::ActionItemInsertExecute);
    connect(ActionItemUpdate, &QAction::triggered, this, &TFormMain::ActionItemUpdateExecute);
    connect(ActionItemDelete, &QAction::triggered, this, &TFormMain::ActionItemDeleteExecute);

    ListView1 = new QTreeWidget;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        {QStringLiteral("説明"), QStringLiteral("キー"), QStringLiteral("有効")});
    ListView1->headerItem()->setTextAlignment(ColumnEnabled, Qt::AlignCenter);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsMovable(false);
    // Keeps the widths resizeColumnToContents set in the constructor instead of stretching the
    // last column.
    ListView1->header()->setStretchLastSection(false);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListView1->setPalette(palette);
    // Any change of selection updates the hint for the selected row.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TFormMain::ListView1Click);
    // A double click edits the entry, like the Update command.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TFormMain::ActionItemUpdateExecute);

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The constructor adds this fixed width when sizing the window.
    Panel1->setFixedWidth(72);
    BtnItemInsert = CommandButton(ActionItemInsert, QStringLiteral("BtnItemInsert"), Panel1);
    BtnItemUpdate = CommandButton(ActionItemUpdate, QStringLiteral("BtnItemUpdate"), Panel1);
    BtnItemDelete = CommandButton(ActionItemDelete, QStringLiteral("BtnItemDelete"), Panel1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(4, 0, 0, 0);
    panelLayout->addWidget(BtnItemInsert);
    panelLayout->addWidget(BtnItemUpdate);
    panelLayout->addWidget(BtnItemDelete);
    panelLayout->addStretch(1);

    PanelButton = new QWidget;
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    PanelButton->setFixedHeight(44);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), PanelButton);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("実行します"));
    BitBtn1->setStatusTip(QStringLiteral("実行します"));
    // Default button; keyPressEvent also presses it for an Enter that no control took.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    // The close button runs ActionFileClose; CommandButton copies no tips, so they are copied
    // here.
    BitBtn2 = CommandButton(ActionFileClose, QStringLiteral("BitBtn2"), PanelButton);
    BitBtn2->setToolTip(ActionFileClose->toolTip());
    BitBtn2->setStatusTip(ActionFileClose->statusTip());
    connect(BitBtn1, &QPushButton::clicked, this, &TFormMain::BitBtn1Click);
    auto* buttonLayout = new QHBoxLayout(PanelButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(BitBtn1);
    buttonLayout->addWidget(BitBtn2);

    auto* central = new QWidget;
    auto* top = new QHBoxLayout;
    top->addWidget(ListView1, 1);
    top->addWidget(Panel1);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->addLayout(top, 1);
    centralLayout->addWidget(PanelButton);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    const QIcon icon(QStringLiteral(":/pavlune/pavlune.svg"));
    setWindowIcon(icon);
    TrayIcon1 = new QSystemTrayIcon(icon, this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click brings the window back; the tray's context menu is
                // PopupMenu1.
                if (reason == QSystemTrayIcon::Trigger)
                    ActionConfigExecute();
            });
}

void TFormMain::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(ActionFileClose);
    QMenu* settings = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    QMenu* keys = settings->addMenu(QStringLiteral("キー設定(&K)"));
    keys->addAction(ActionItemInsert);
    keys->addAction(ActionItemUpdate);
    keys->addAction(ActionItemDelete);
    settings->addAction(ActionConfigGeneral);
    settings->addSeparator();
    settings->addAction(ActionConfigDefault);
    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(ActionHelpTopic);
    help->addAction(ActionHelpAbout);
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ActionConfig);
    PopupMenu1->addAction(ActionFileClose);
    TrayIcon1->setContextMenu(PopupMenu1);
}

void TFormMain::RefreshList()
{
    // Updates are off while all rows are rebuilt, one item per config entry, so row index equals
    // entry index.
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    const std::vector<TPavluneKeyConfig>& entries = FConfig.GetKeyConfigs();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const TPavluneKeyConfig& entry = entries[row];
        // desktopKeys_ is keyed by hotkey id and looked up here by row, treating ids as row
        // indexes as WMHotKey does.
        const auto desktopKey = desktopKeys_.find(static_cast<int>(row));
        auto* item = new QTreeWidgetItem(
            ListView1,
            {entry.Caption, desktopKey == desktopKeys_.end() ? entry.KeyText : desktopKey->second,
             entry.IsEnabled() ? QStringLiteral("○") : QString()});
        item->setTextAlignment(ColumnEnabled, Qt::AlignCenter);
    }
    ListView1->setUpdatesEnabled(true);
    ListView1->clearSelection();
    ListView1->setCurrentItem(nullptr);
    // Called directly so the hint is cleared even if clearing the selection emitted no signal;
    // callers select a row afterwards.
    ListView1Click();
}

void TFormMain::ListView1Click()
{
    QString hint;
    const int row = SelectedRow();
    if (row >= 0) {
        // at() throws for a row past the entries; rows mirror entries one to one after
        // RefreshList.
        const std::int32_t taskType = FConfig.GetKeyConfigs().at(row).TaskType;
        // A task type from a hand-edited file that names no conversion gets no hint.
        if (taskType >= 0 && taskType < TaskTypeCount)
            hint = QStringLiteral("%1 : %2").arg(TaskTypeTexts[taskType].Name,
                                                 TaskTypeTexts[taskType].Description);
    }
    ListView1->setToolTip(hint);
    ListView1->setStatusTip(hint);
    statusBar()->showMessage(hint);
}

int TFormMain::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // -1 when nothing is selected, which the Update and Delete commands check.
    return selected.isEmpty() ? -1 : ListView1->indexOfTopLevelItem(selected.first());
}

void TFormMain::SelectRow(int row)
{
    // With single selection, the current item becomes the selected one; a row past the end gives a
    // null item, which clears it.
    ListView1->setCurrentItem(ListView1->topLevelItem(row));
}

QString TFormMain::MakeBalloonText() const
{
    return pavlune::MakeBalloonText(FConfig.GetKeyConfigs());
}

bool TFormMain::RegisterHotKeys()
{
    return pavlune::RegisterHotKeys(FConfig.GetKeyConfigs(), hotkeys_, FRegisteredIds);
}

void TFormMain::UnregisterHotKeys()
{
    pavlune::UnregisterHotKeys(hotkeys_, FRegisteredIds);
}

void TFormMain::WMHotKey(int id)
{
    // Only ids registered now; an entry that failed or was skipped is not acted on.
    if (!FRegisteredIds.contains(id))
        return;
    // The cast also rejects negative ids, which become large unsigned values.
    if (static_cast<unsigned>(id) >= FConfig.GetKeyConfigs().size())
        return;
    ConvertClipboard(id);
}

void TFormMain::ConvertClipboard(int index)
{
    // writer_ is Qt's clipboard writer unless SetClipboardWriter replaced it.
    ConvertClipboardText(FConfig.GetKeyConfigs().at(index), clipboard_, *writer_);
}

QString TFormMain::ConvertForCommand(int position)
{
    try {
        // False means the clipboard held no text; the position is passed on still counted from 1.
        if (!ConvertClipboardWithEntryAt(FConfig.GetKeyConfigs(), position, clipboard_, *writer_))
            return NoTextMessage();  // silent here, as for a hotkey
        return {};
    } catch (const platform::Exception& error) {
        // Shown as a failed hotkey is, once the command has its answer.
        QTimer::singleShot(0, this, [message = error.Message()] {
            appsupport::TApplication::ShowException(message);
        });
        return error.Message();
    }
}

void TFormMain::ActionFileCloseExecute()
{
    close();
}

void TFormMain::ActionConfigExecute()
{
    // Hotkeys are released before the window shows, so the list is never edited while they are
    // live.
    UnregisterHotKeys();
    BringBack();
}

void TFormMain::BringBack()
{
    // Cleared first so a queued AppIdleRegister that has not run yet returns without registering.
    inTray_ = false;
    // Restored before it is mapped again: mapped while still minimised, the window comes up iconic,
    // and the X server's late report of that state would send it straight back to the tray.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // Handles the events from show before raising and activating.
    QCoreApplication::processEvents();
    raise();
    activateWindow();
}

void TFormMain::ActionHelpAboutExecute()
{
    appsupport::TFormMirabekAboutBox about(this);
    about.exec();
}

void TFormMain::ActionHelpTopicExecute()
{
    appsupport::HelpWindow::ShowContext(kHelpContextOverview);
}

void TFormMain::ActionConfigDefaultExecute()
{
    // Anything but Yes leaves the settings as they are.
    if (appsupport::AskConfirmation(
            this, QStringLiteral("設定を初期状態に戻します。よろしいですか？")) != QMessageBox::Yes)
        return;
    FConfig.SetDefault();
    // Cleared before RefreshList, or the old desktop key texts would show against the reset rows.
    desktopKeys_.clear();
    RefreshList();
    FConfig.Save();
}

void TFormMain::ActionConfigGeneralExecute()
{
    TFormPavluneConfigGeneral dialog(this);
    // The dialog works on FConfig itself through the pointer; nothing here refreshes the list or
    // saves after it closes.
    dialog.SetConfig(&FConfig);
    dialog.exec();
}

void TFormMain::ActionItemInsertExecute()
{
    TFormPavluneKeyConf dialog(this);
    dialog.SetKeyConfig(NewEntry());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // GetKeyConfigs is a const reference, so the list is copied, changed and set back.
    std::vector<TPavluneKeyConfig> entries = FConfig.GetKeyConfigs();
    entries.push_back(dialog.GetKeyConfig());
    FConfig.SetKeyConfigs(entries);
    desktopKeys_.clear();
    RefreshList();
    // Selects the entry just appended, the last row.
    SelectRow(static_cast<int>(entries.size()) - 1);
    FConfig.Save();
}

void TFormMain::ActionItemUpdateExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    TFormPavluneKeyConf dialog(this);
    dialog.SetKeyConfig(FConfig.GetKeyConfigs().at(row));
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<TPavluneKeyConfig> entries = FConfig.GetKeyConfigs();
    // The row is still valid: the list cannot change while the modal dialog runs.
    entries[row] = dialog.GetKeyConfig();
    FConfig.SetKeyConfigs(entries);
    desktopKeys_.clear();
    RefreshList();
    SelectRow(row);
    FConfig.Save();
}

void TFormMain::ActionItemDeleteExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (appsupport::AskConfirmation(
            this, QStringLiteral("選択されている項目を削除します。\nよろしいですか？")) !=
        QMessageBox::Yes)
        return;
    std::vector<TPavluneKeyConfig> entries = FConfig.GetKeyConfigs();
    // After a delete the first row is selected when any remain.
    entries.erase(entries.begin() + row);
    FConfig.SetKeyConfigs(entries);
    desktopKeys_.clear();
    RefreshList();
    if (!entries.empty())
        SelectRow(0);
    FConfig.Save();
}

void TFormMain::BitBtn1Click()
{
    // A Wayland compositor neither tells a program that its window was minimised nor lets it
    // restore the window: there the window goes to the tray at once, hidden.
    if (OnWayland())
        GoToTray();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

bool TFormMain::OnWayland()
{
    // Qt's platform plugin name tells a Wayland session apart.
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

void TFormMain::AppMinimize()
{
    // A queued call can arrive after the minimise was undone; then nothing happens.
    if (!isMinimized())
        return;
    GoToTray();
}

void TFormMain::GoToTray()
{
    // Both BitBtn1Click and the queued AppMinimize can reach here for one minimise; only the first
    // acts.
    if (inTray_)
        return;
    inTray_ = true;
    // Without a tray the window stays iconified, so the window manager can always bring it back.
    // On Wayland it is hidden all the same: starting Pavlune again brings it back.
    if (QSystemTrayIcon::isSystemTrayAvailable() || OnWayland())
        hide();
    // Registration waits for the event queue so the hide is handled first; BringBack before then
    // cancels it through inTray_.
    QTimer::singleShot(0, this, &TFormMain::AppIdleRegister);
}

void TFormMain::AppIdleRegister()
{
    if (!inTray_)  // brought back before the queue ran empty
        return;
    if (!RegisterHotKeys()) {
        // Releases the hotkeys that did register, so a failure leaves none live with the window
        // shown.
        UnregisterHotKeys();
        BringBack();
        appsupport::ShowWarning(this, QStringLiteral("ホットキーの登録に失敗しました。"));
        SayOnceWhatDoesNotWork();
        return;
    }
    desktopKeys_.clear();
    // The desktop may bind another key than the one asked for; its text replaces the entry's in
    // the list.
    for (int id : FRegisteredIds) {
        const QString bound = hotkeys_.BoundKeyText(id);
        if (!bound.isEmpty())
            desktopKeys_[id] = bound;
    }
    // The list is rebuilt only when the desktop reported some key.
    if (!desktopKeys_.empty())
        RefreshList();
    ShowBalloon();
    SayOnceWhatDoesNotWork();
}

void TFormMain::ShowBalloon()
{
    QString text = MakeBalloonText();
    // No balloon when there is no text or no tray to show it in.
    if (text.isEmpty() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // CRLF becomes LF and the ends are trimmed for the notification.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TrayIcon1->showMessage(QGuiApplication::applicationDisplayName(), text.trimmed(),
                           QSystemTrayIcon::Information);
}

void TFormMain::SetSessionNotice(const SessionNotice& notice)
{
    notice_ = notice;
    const QString title = QGuiApplication::applicationDisplayName();
    // The summary, when present, follows the title on a second line.
    TrayIcon1->setToolTip(notice_.summary.isEmpty() ? title : title + u'\n' + notice_.summary);
}

void TFormMain::SayOnceWhatDoesNotWork()
{
    // Shown at most once per run, and only when there are problems to tell.
    if (noticeShown_ || notice_.problems.isEmpty())
        return;
    noticeShown_ = true;
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                    notice_.problems, QMessageBox::Ok, this);
    box.setDetailedText(notice_.summary);
    box.exec();
}

void TFormMain::AppIdleStartup()
{
    // Any warning from Load appears once the event loop runs and the window exists.
    if (!FConfig.LoadWarning().isEmpty())
        appsupport::ShowWarning(this, FConfig.LoadWarning());
    // The start-minimised setting sends the window to the tray at start.
    if (FConfig.GetMinimized())
        GoToTrayOnceShown();
}

void TFormMain::GoToTrayOnceShown()
{
    // A Wayland window hidden before the compositor has first shown it can come up all the same.
    if (OnWayland() && isVisible() && windowHandle() && !windowHandle()->isExposed()) {
        // Checked again every 20 ms until the compositor has exposed the window.
        QTimer::singleShot(20, this, &TFormMain::GoToTrayOnceShown);
        return;
    }
    // BitBtn1Click picks hiding or minimising for the platform.
    BitBtn1Click();
}

void TFormMain::changeEvent(QEvent* event)
{
    // The base class handles the event first; only window-state changes matter here.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // Hidden once the minimise has finished, not in the middle of it.
        QMetaObject::invokeMethod(this, &TFormMain::AppMinimize, Qt::QueuedConnection);
    } else if (inTray_ && isVisible()) {
        // Restored by the window manager while there is no tray: back from the tray.
        QMetaObject::invokeMethod(this, &TFormMain::ActionConfigExecute, Qt::QueuedConnection);
    }
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Accepted, then the event loop quits, so closing the window always ends the program.
    event->accept();
    // Closing ends the program, also from the tray menu while the window is hidden.
    QCoreApplication::quit();
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    // OK is the window's default button: Enter that no control took presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and the keypad's Enter are both taken.
        BitBtn1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace pavlune
