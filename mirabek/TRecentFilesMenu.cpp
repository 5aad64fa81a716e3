/*
 * A submenu of recently used files, kept above a separator and a clear-history action. The list
 * lives in a RecentFiles record tied to the ini path. The constructor loads it, Remember reloads,
 * adds and stores, and the clear action empties and stores. Each time the menu is about to show,
 * Rebuild replaces the file entries, so their enabled state matches the files present at that
 * moment. Choosing an entry emits FileChosen with its path.
 */
#include "mirabek/TRecentFilesMenu.h"

#include "appsupport/SettingsFolder.h"
#include "appsupport/TApplication.h"

#include <QFileInfo>

namespace mirabek {

TRecentFilesMenu::TRecentFilesMenu(const QString& iniPath, QWidget* parent)
    : QMenu(QStringLiteral("最近使ったファイル(&F)"), parent), recent_(iniPath)
{
    setObjectName(QStringLiteral("MenuRecentFiles"));
    // The separator is the anchor for insertActions: entries always go before it, so the clear
    // action stays last.
    separator_ = addSeparator();
    ActionClear = addAction(QStringLiteral("履歴を消去"));
    ActionClear->setObjectName(QStringLiteral("ActionRecentClear"));
    ActionClear->setStatusTip(QStringLiteral("最近使ったファイルの一覧を空にします"));
    connect(ActionClear, &QAction::triggered, this, [this] {
        recent_.Clear();
        Store();
    });
    connect(this, &QMenu::aboutToShow, this, &TRecentFilesMenu::Rebuild);
    // A failed load is reported and construction goes on with whatever the list holds.
    appsupport::TApplication::ShowingExceptions([this] { recent_.Load(); });
    Rebuild();
}

void TRecentFilesMenu::Remember(const QString& path)
{
    // Read again first: another Mirabek window may have added files since.
    if (recent_.Writable())
        appsupport::TApplication::ShowingExceptions([this] { recent_.Load(); });
    recent_.Add(path);
    Store();
}

void TRecentFilesMenu::Store()
{
    appsupport::TApplication::ShowingExceptions([this] {
        appsupport::CreateFolderOf(recent_.IniPath());
        recent_.Save();
    });
}

void TRecentFilesMenu::Rebuild()
{
    // Only the entries are made anew: a menu drops every connection of an action taken out of it.
    qDeleteAll(entries_);
    entries_.clear();
    const QStringList& files = recent_.Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QString caption = path;
        // A single '&' in a path would become a mnemonic marker; doubled, it shows as itself.
        caption.replace(u'&', QStringLiteral("&&"));
        auto* action =
            new QAction(QStringLiteral("&%1 %2").arg(QString::number((i + 1) % 10), caption), this);
        action->setObjectName(QStringLiteral("ActionRecentFile%1").arg(i + 1));
        action->setEnabled(QFileInfo(path).isFile());
        connect(action, &QAction::triggered, this, [this, path] { emit FileChosen(path); });
        entries_.append(action);
    }
    if (files.isEmpty()) {
        // This placeholder is held in entries_ too, so the next Rebuild deletes it like any file
        // entry.
        auto* none = new QAction(QStringLiteral("(なし)"), this);
        none->setEnabled(false);
        entries_.append(none);
    }
    insertActions(separator_, entries_);
}

}  // namespace mirabek
