#pragma once

#include <QString>
#include <QStringList>

namespace mirabek {

// The files opened or saved last, most recent first, kept in an ini file of their own
// (section "RecentFiles", keys File1 to File10).
class RecentFiles {
public:
    static constexpr int Capacity = 10;

    explicit RecentFiles(QString iniPath);

    // Reads the list. A file that exists but cannot be read, or holds bytes no encoding
    // decodes, throws platform::Exception and leaves the list as it was; the list is then not
    // written back over that file until the user clears it, so nothing in it is lost by accident.
    void Load();
    // Whether Save writes (no failed Load since the last Clear).
    bool Writable() const { return writable_; }
    // Writes the list when that is safe (see Load); throws platform::Exception on failure.
    void Save() const;

    const QStringList& Files() const { return files_; }
    const QString& IniPath() const { return iniPath_; }
    // Puts the file first; an entry naming the same file (by its canonical path) goes.
    void Add(const QString& path);
    // Empties the list and allows writing over a file that could not be read.
    void Clear();

private:
    QString iniPath_;
    QStringList files_;
    bool writable_ = true;
};

}  // namespace mirabek
