#include "mirabek/ExternalChange.h"

#include "appsupport/MessageBoxes.h"
#include "editor/TEditor.h"
#include "mirabek/RecoveryStore.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace mirabek {
namespace {

constexpr int SettleMs = 200;

QString ShortName(const QString& fileName)
{
    return QFileInfo(fileName).fileName();
}

// Two looks found the file in the same state.
bool SameState(const platform::FileIdentity& a, const platform::FileIdentity& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs && a.digest == b.digest;
}

}  // namespace

TFileChangeBar::TFileChangeBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FileChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("FileChangeMessage"));
    Message->setForegroundRole(QPalette::ToolTipText);
    Message->setWordWrap(true);
    ButtonReload = new QPushButton(QStringLiteral("再読み込み"), this);
    ButtonReload->setObjectName(QStringLiteral("ButtonReload"));
    ButtonIgnore = new QPushButton(QStringLiteral("無視"), this);
    ButtonIgnore->setObjectName(QStringLiteral("ButtonIgnore"));
    for (QPushButton* button : {ButtonReload, ButtonIgnore}) {
        // The keys stay with the text; the buttons answer the mouse.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(Message, 1);
    layout->addWidget(ButtonReload);
    layout->addWidget(ButtonIgnore);
    hide();
}

void TFileChangeBar::ShowMessage(const QString& message, bool canReload)
{
    Message->setText(message);
    ButtonReload->setVisible(canReload);
    show();
}

ExternalChange::ExternalChange(QWidget* window, editor::TEditor* editor,
                               std::function<void()> reload, std::function<bool()> save)
    : QObject(window), window_(window), editor_(editor), reload_(std::move(reload)),
      save_(std::move(save)), bar_(new TFileChangeBar)
{
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, &ExternalChange::LookSoon);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
    connect(&look_, &QFutureWatcher<platform::FileCheck>::finished, this, [this] {
        if (lookGeneration_ == generation_)
            Show(look_.result());
        if (std::exchange(lookPending_, false))
            StartLook();
    });
    connect(bar_->ButtonReload, &QPushButton::clicked, this, &ExternalChange::ReloadChosen);
    connect(bar_->ButtonIgnore, &QPushButton::clicked, this, &ExternalChange::IgnoreChosen);
    window_->installEventFilter(this);
}

ExternalChange::~ExternalChange()
{
    // A look still running reads a file and nothing else; its answer is not wanted any more.
    look_.waitForFinished();
}

void ExternalChange::Track(const QString& fileName, const platform::FileIdentity& identity,
                           bool lookAgain)
{
    ++generation_;
    fileName_ = fileName;
    identity_ = identity;
    seen_ = identity;
    dismissed_.reset();
    bar_->hide();
    WatchPaths();
    if (lookAgain)
        LookSoon();
}

void ExternalChange::WatchPaths()
{
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    if (fileName_.isEmpty())
        return;
    // The folder tells of a rename over the file and of its deletion, after which a watch on the
    // file alone goes quiet.
    QStringList paths = {QFileInfo(fileName_).absolutePath()};
    if (QFileInfo::exists(fileName_))
        paths.append(fileName_);
    watcher_.addPaths(paths);
}

void ExternalChange::LookSoon()
{
    if (fileName_.isEmpty())
        return;
    if (look_.isRunning()) {
        lookPending_ = true;
        return;
    }
    StartLook();
}

void ExternalChange::StartLook()
{
    if (fileName_.isEmpty())
        return;
    lookGeneration_ = generation_;
    look_.setFuture(QtConcurrent::run([recorded = identity_, name = fileName_] {
        return platform::CheckFileIdentity(recorded, name);
    }));
}

bool ExternalChange::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::WindowActivate)
        LookSoon();
    return QObject::eventFilter(watched, event);
}

void ExternalChange::Show(const platform::FileCheck& check)
{
    // A file replaced by rename is a new inode: the watch has to follow the name.
    if (check.current.exists && !watcher_.files().contains(fileName_))
        watcher_.addPath(fileName_);
    switch (check.change) {
    case platform::FileChange::None:
        // Times or inode may have moved with the content the same: that is the base from now on.
        if (check.current.exists)
            identity_ = check.current;
        seen_ = identity_;
        bar_->hide();
        return;
    case platform::FileChange::Deleted:
        seen_ = check.current;
        bar_->ShowMessage(QStringLiteral("ファイル %1 は削除されたか、名前が変更されました。"
                                         "保存すると、この名前で新しく作成します。")
                              .arg(ShortName(fileName_)),
                          false);
        return;
    case platform::FileChange::Modified:
    case platform::FileChange::Replaced:
        break;
    }
    seen_ = check.current;
    if (!editor_->Modified()) {
        bar_->ShowMessage(QStringLiteral("ファイル %1 は他のプログラムによって変更されました。")
                              .arg(ShortName(fileName_)),
                          true);
        return;
    }
    // With edits at stake, the question waits until the user is at this window, and comes once
    // for each state of the file.
    if (asking_ || !window_->isActiveWindow() || QApplication::activeModalWidget() != nullptr ||
        (dismissed_ && SameState(*dismissed_, seen_)))
        return;
    bar_->hide();
    switch (AskAboutChange()) {
    case Answer::Reload:
        reload_();
        break;
    case Answer::Overwrite:
        save_();
        break;
    case Answer::Cancel:
        dismissed_ = seen_;
        break;
    }
}

ExternalChange::Answer ExternalChange::AskAboutChange()
{
    asking_ = true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                    QStringLiteral("ファイル %1 は他のプログラムによって変更されました。\n"
                                   "再読み込みすると、この文書で行った変更は失われます。\n"
                                   "上書き保存すると、他のプログラムによる変更が失われます。")
                        .arg(ShortName(fileName_)),
                    QMessageBox::NoButton, window_);
    box.setObjectName(QStringLiteral("FileChangeQuestion"));
    QPushButton* reload = box.addButton(QStringLiteral("再読み込み"), QMessageBox::DestructiveRole);
    QPushButton* overwrite = box.addButton(QStringLiteral("上書き保存"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    asking_ = false;
    if (box.clickedButton() == reload)
        return Answer::Reload;
    if (box.clickedButton() == overwrite) {
        // The file as it is now becomes the one the save may write over.
        identity_ = seen_;
        return Answer::Overwrite;
    }
    return Answer::Cancel;
}

ExternalChange::SaveStep ExternalChange::BeforeSave(bool modified)
{
    if (fileName_.isEmpty())
        return SaveStep::Write;
    const platform::FileCheck check = platform::CheckFileIdentity(identity_, fileName_);
    switch (check.change) {
    case platform::FileChange::None:
        if (!check.current.exists)
            return SaveStep::Write;  // gone, and the user knows: made anew
        identity_ = check.current;
        return modified ? SaveStep::Write : SaveStep::Skip;
    case platform::FileChange::Deleted:
        // Saving makes the file anew at the document's name.
        return SaveStep::Write;
    case platform::FileChange::Modified:
    case platform::FileChange::Replaced:
        break;
    }
    seen_ = check.current;
    bar_->hide();
    switch (AskAboutChange()) {
    case Answer::Reload:
        reload_();
        return SaveStep::Cancel;
    case Answer::Overwrite:
        return SaveStep::Write;
    case Answer::Cancel:
        dismissed_ = seen_;
        break;
    }
    return SaveStep::Cancel;
}

platform::SaveOptions ExternalChange::SaveOptions() const
{
    platform::SaveOptions options;
    options.asideFolder = RecoveryFolder();
    if (!fileName_.isEmpty() && identity_.exists)
        options.expected = identity_;
    return options;
}

void ExternalChange::ReloadChosen()
{
    if (editor_->Modified()) {
        // Typed into since the bar appeared: those edits are at stake now.
        const QString question = QStringLiteral("ファイル %1 の内容は変更されています。\n"
                                                "変更を破棄して再読み込みしますか？")
                                     .arg(ShortName(fileName_));
        if (appsupport::AskConfirmation(window_, question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    bar_->hide();
    reload_();
    editor_->setFocus();
}

void ExternalChange::IgnoreChosen()
{
    // The user keeps the text as it is; the file as now found is what a save may write over.
    if (seen_.exists)
        identity_ = seen_;
    else
        identity_ = {};
    bar_->hide();
    editor_->setFocus();
}

}  // namespace mirabek
