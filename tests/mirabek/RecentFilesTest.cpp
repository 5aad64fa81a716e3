/*
 * Tests the recent-files list that RecentFiles keeps in an ini file. Add puts a path first and
 * drops any other entry for the same file, even under another name, and the list is capped at
 * RecentFiles::Capacity. Load and Save round-trip through the RecentFiles section and keep other
 * sections intact. A file that failed to load is left byte for byte until Clear. Each test works
 * in its own temporary directory.
 */
#include "mirabek/RecentFiles.h"

#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using mirabek::RecentFiles;

// Found by argument-dependent lookup, so gtest prints QString values as quoted text in failure
// messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class RecentFilesTest : public testing::Test {
protected:
    // Every path used by a test depends on this directory, so the test stops if it could not be
    // made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Ini() const { return Path(QStringLiteral("recent.ini")); }

    QTemporaryDir dir_;
};

TEST_F(RecentFilesTest, MostRecentFirstOneEntryPerFileAtMostTen)
{
    WriteBytes(Path("a.txt"), "a");
    QDir(dir_.path()).mkdir(QStringLiteral("sub"));
    // link.txt is a symlink to a.txt, so sub/../link.txt names the same file.
    ASSERT_TRUE(QFile::link(Path("a.txt"), Path("link.txt")));
    RecentFiles recent(Ini());
    recent.Add(Path("a.txt"));
    recent.Add(Path("gone.txt"));
    // Another name of the same file replaces the entry and comes first under the new name.
    recent.Add(Path("sub/../link.txt"));
    // gone.txt does not exist, yet this name replaces the earlier entry, so names are normalised
    // without the file being present.
    recent.Add(Path("sub//../gone.txt"));
    EXPECT_EQ(recent.Files(), QStringList({Path("gone.txt"), Path("link.txt")}));

    // Fourteen entries compete for ten places: the newest ten, f11 down to f2, stay, and f0, f1,
    // gone.txt and link.txt are dropped.
    for (int i = 0; i < 12; ++i)
        recent.Add(Path(QStringLiteral("f%1.txt").arg(i)));
    ASSERT_EQ(recent.Files().size(), RecentFiles::Capacity);
    EXPECT_EQ(recent.Files().front(), Path("f11.txt"));
    EXPECT_EQ(recent.Files().back(), Path("f2.txt"));

    // A name the ini file could not give back is not kept.
    recent.Add(Path("trailing space.txt "));
    recent.Add(Path("line\nbreak.txt"));
    EXPECT_EQ(recent.Files().front(), Path("f11.txt"));
}

TEST_F(RecentFilesTest, SavedListComesBackAndKeepsOtherSections)
{
    // CR LF breaks and an Other section before RecentFiles, so Save has to keep a section it does
    // not own.
    WriteBytes(
        Ini(),
        "[Other]\r\nKey=1\r\n[RecentFiles]\r\nFile1=/old/one\r\nFile2=/old/two\r\nFile3=/old/three\r\n");
    RecentFiles recent(Ini());
    recent.Load();
    EXPECT_EQ(recent.Files(), QStringList({"/old/one", "/old/two", "/old/three"}));
    // Re-adding an existing entry moves it to the front instead of duplicating it.
    recent.Add(QStringLiteral("/old/two"));
    recent.Add(QStringLiteral("/日本語/メモ.txt"));
    recent.Save();

    RecentFiles again(Ini());
    again.Load();
    EXPECT_EQ(again.Files(),
              QStringList({"/日本語/メモ.txt", "/old/two", "/old/one", "/old/three"}));
    // Other/Key must still read 1 after Save; the default 0 would show the section was lost.
    EXPECT_EQ(
        platform::MemIniFile(Ini()).ReadInteger(QStringLiteral("Other"), QStringLiteral("Key"), 0),
        1);

    // A missing file is an empty list.
    RecentFiles fresh(Path("none.ini"));
    // Loading a missing file throws nothing.
    fresh.Load();
    EXPECT_TRUE(fresh.Files().isEmpty());
}

TEST_F(RecentFilesTest, AFileThatCannotBeReadIsNotWrittenOverUntilCleared)
{
    // Load rejects these bytes; the length is given so the whole array is kept.
    const QByteArray garbled("[RecentFiles]\nFile1=/a\xFF\xFE\x80\x80\n", 24);
    WriteBytes(Ini(), garbled);
    RecentFiles recent(Ini());
    EXPECT_THROW(recent.Load(), platform::Exception);
    recent.Add(QStringLiteral("/new.txt"));
    // After a failed Load, Save leaves the file unchanged rather than replacing it with a partial
    // list.
    recent.Save();
    EXPECT_EQ(ReadBytes(Ini()), garbled);

    // Clear lifts that hold, and the next Save writes the new list.
    recent.Clear();
    recent.Add(QStringLiteral("/new.txt"));
    recent.Save();
    RecentFiles again(Ini());
    again.Load();
    EXPECT_EQ(again.Files(), QStringList({"/new.txt"}));

    // A folder where the file belongs: reported, and still there afterwards.
    QDir(dir_.path()).mkdir(QStringLiteral("folder.ini"));
    // Load on a directory throws, and Save must neither remove nor replace it.
    RecentFiles folder(Path("folder.ini"));
    EXPECT_THROW(folder.Load(), platform::Exception);
    folder.Save();
    EXPECT_TRUE(QFileInfo(Path("folder.ini")).isDir());
}

}  // namespace
