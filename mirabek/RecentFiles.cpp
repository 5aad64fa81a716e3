#include "mirabek/RecentFiles.h"

#include "platform/Exception.h"
#include "platform/MemIniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace mirabek {
namespace {

const QString Section = QStringLiteral("RecentFiles");

QString Key(int index)
{
    return QStringLiteral("File%1").arg(index + 1);
}

// Two names of one file (a link, "..", a second slash) count as one entry; a file that is gone
// is known by its absolute path.
QString Identity(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

RecentFiles::RecentFiles(QString iniPath) : iniPath_(std::move(iniPath))
{}

void RecentFiles::Load()
{
    if (!QFileInfo::exists(iniPath_)) {
        files_.clear();
        return;
    }
    writable_ = false;
    const platform::MemIniFile ini(iniPath_);
    if (ini.WasLossy()) {
        throw platform::Exception(
            QStringLiteral(
                "最近使ったファイルの一覧 \"%1\" を正しく読み取れませんでした。\n"
                "このファイルは書き換えません。一覧を使うには「履歴を消去」を選んでください。")
                .arg(iniPath_));
    }
    QStringList files;
    for (int i = 0; i < Capacity; ++i) {
        const QString path = ini.ReadString(Section, Key(i), QString());
        if (!path.isEmpty())
            files.append(path);
    }
    files_ = std::move(files);
    writable_ = true;
}

void RecentFiles::Save() const
{
    if (!writable_)
        return;
    platform::MemIniFile ini(iniPath_);
    ini.EraseSection(Section);
    for (int i = 0; i < files_.size(); ++i)
        ini.WriteString(Section, Key(i), files_[i]);
    ini.UpdateFile();
}

void RecentFiles::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The ini file trims values and ends them at a line break: such a name would come back wrong.
    if (absolute != absolute.trimmed() || absolute.contains(u'\n') || absolute.contains(u'\r'))
        return;
    const QString identity = Identity(absolute);
    files_.removeIf([&identity](const QString& file) { return Identity(file) == identity; });
    files_.prepend(absolute);
    if (files_.size() > Capacity)
        files_.resize(Capacity);
}

void RecentFiles::Clear()
{
    files_.clear();
    writable_ = true;
}

}  // namespace mirabek
