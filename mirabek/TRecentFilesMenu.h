#pragma once

#include "mirabek/RecentFiles.h"

#include <QMenu>

namespace mirabek {

// "最近使ったファイル": the files opened or saved last, numbered, with their paths. A file
// that is no longer there is shown greyed; which ones are is decided as the menu opens.
class TRecentFilesMenu : public QMenu {
    Q_OBJECT

public:
    // Reads the list kept in iniPath; a file that cannot be read is reported, and left as it is.
    TRecentFilesMenu(const QString& iniPath, QWidget* parent);

    const QStringList& Files() const { return recent_.Files(); }
    // The file was opened or saved: it goes first, and the list is written at once.
    void Remember(const QString& path);

    QAction* ActionClear;

signals:
    void FileChosen(const QString& path);

private:
    void Rebuild();
    void Store();

    RecentFiles recent_;
    QList<QAction*> entries_;
    QAction* separator_;
};

}  // namespace mirabek
