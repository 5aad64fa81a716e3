// The recovery copies without a window: their format, their locks between programs, what is
// tidied, and when the keeper writes and removes a document's copy.
#include "mirabek/RecoveryStore.h"
#include "editor/EditorDocument.h"
#include "mirabek/RecoveryKeeper.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using mirabek::ClaimLeftCopies;
using mirabek::LeftCopy;
using mirabek::RecoveryCopy;
using mirabek::RecoveryKeeper;
using mirabek::RecoverySnapshot;
using platform::LineBreak;
using platform::TextFileFormat;

namespace {

// Set in main so the lock test can start this same binary as the other program.
QString selfPath;

// Includes hidden files but not directories, so stray locks and temporary files count as
// leftovers.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The copies in a folder (not their locks or a temporary file of a write in progress).
QStringList CopiesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.recovery")}, QDir::Files, QDir::Name);
}

// Masks off the file type and keeps permission bits; if stat fails, the zeroed struct gives 0.
int Mode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

// Runs the event loop until the condition holds, for at most 20 seconds.
bool WaitUntil(const std::function<bool()>& condition)
{
    // processEvents lets the keeper's timers and queued signals run, and msleep keeps the loop
    // from spinning.
    QDeadlineTimer deadline(20000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The text is the lines joined by the format's break; for example {"x", "", "y"} with CR gives
// x\r\ry, and a trailing empty line gives a final break.
RecoverySnapshot Snapshot(std::vector<QString> lines, const QString& fileName = {},
                          TextFileFormat format = {})
{
    return RecoverySnapshot{.text = mirabek::JoinedLines(std::move(lines), format.lineBreak),
                            .fileName = fileName,
                            .format = format,
                            .fileStamp = {}};
}

class RecoveryStore : public testing::Test {
protected:
    // Two levels below the temporary directory, so writing must create missing parent folders.
    QString Folder() const { return dir_.path() + QStringLiteral("/state/recovery"); }
    QTemporaryDir dir_;
};

TEST_F(RecoveryStore, ACopyComesBackWithItsTextFileAndFormat)
{
    struct Case {
        const char* name;
        std::vector<QString> lines;
        QString fileName;
        TextFileFormat format;
        QString text;  // as it comes back: the lines joined by their break
    };
    // A lone high surrogate cannot be encoded, yet the copy must give it back unchanged.
    const QString surrogateHalf(QChar(0xD800));
    // Covers each line break kind, with and without a byte order mark, and named and untitled
    // files; the last case joins one empty line into empty text.
    const Case cases[] = {
        {"Windows-31J, CR LF, final break",
         {u"日本語"_s, u"abc"_s, QString()},
         u"/home/user/メモ 100%.txt"_s,
         {.codePage = 932, .lineBreak = LineBreak::CrLf},
         u"日本語\r\nabc\r\n"_s},
        {"UTF-16 LE with mark, LF, no final break",
         {u"a"_s, u"𠮷b"_s},
         u"/tmp/x.txt"_s,
         {.codePage = 1200, .byteOrderMark = true, .lineBreak = LineBreak::Lf},
         u"a\n𠮷b"_s},
        {"UTF-8 with mark, CR, untitled",
         {u"x"_s, QString(), u"y"_s},
         QString(),
         {.codePage = 65001, .byteOrderMark = true, .lineBreak = LineBreak::Cr},
         u"x\r\ry"_s},
        {"ISO-2022-JP, a lone surrogate kept as it is",
         {u"前"_s + surrogateHalf + u"後"_s},
         u"/a/b"_s,
         {.codePage = 50220, .lineBreak = LineBreak::CrLf},
         u"前"_s + surrogateHalf + u"後"_s},
        {"empty document", {QString()}, QString(), {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RecoveryCopy copy(Folder());
            copy.Write(Snapshot(c.lines, c.fileName, c.format));
            // Owner-only access, since the copy holds unsaved document text.
            EXPECT_EQ(Mode(copy.Path()), 0600);
            // Its writer holds it: nobody else may take it.
            EXPECT_TRUE(ClaimLeftCopies(Folder()).empty());
        }
        std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
        ASSERT_EQ(left.size(), 1u);
        const mirabek::RecoveryHeader& header = left[0].Header();
        EXPECT_EQ(header.fileName, c.fileName);
        EXPECT_EQ(header.format.codePage, c.format.codePage);
        EXPECT_EQ(header.format.byteOrderMark, c.format.byteOrderMark);
        EXPECT_EQ(header.format.lineBreak, c.format.lineBreak);
        // The written time must lie within a minute of now in either direction.
        EXPECT_LE(qAbs(header.written.secsTo(QDateTime::currentDateTime())), 60);
        EXPECT_EQ(left[0].ReadText(), c.text);
        // Removes the copy and its lock; each case expects a single left copy, so the folder must
        // be empty before the next one.
        left[0].Discard();
        EXPECT_TRUE(Entries(Folder()).isEmpty()) << Entries(Folder()).join(u' ').toStdString();
    }
    EXPECT_EQ(Mode(Folder()), 0700);
}

TEST_F(RecoveryStore, TheStampOfTheFileIsKept)
{
    const QString file = dir_.filePath(QStringLiteral("doc.txt"));
    // An empty file, so StampOf has an existing file to stamp.
    QFile(file).open(QIODevice::WriteOnly);
    RecoverySnapshot snapshot = Snapshot({u"a"_s});
    snapshot.fileName = file;
    snapshot.fileStamp = mirabek::StampOf(file);
    ASSERT_TRUE(snapshot.fileStamp.exists);
    // The temporary writer dies at the end of the statement, leaving the copy unheld.
    RecoveryCopy(Folder()).Write(snapshot);
    std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Header().fileStamp, snapshot.fileStamp);
    // Writing the copy must not touch the document's own file.
    EXPECT_EQ(mirabek::StampOf(file), snapshot.fileStamp);
}

TEST_F(RecoveryStore, AClaimIsHeldUntilReleasedAndAnAdoptedCopyIsTheAdoptersOwn)
{
    RecoveryCopy(Folder()).Write(Snapshot({u"first"_s}));
    {
        // Leaving this scope releases the claim without a Discard or adoption.
        std::vector<LeftCopy> first = ClaimLeftCopies(Folder());
        ASSERT_EQ(first.size(), 1u);
        // A second program starting meanwhile does not see it.
        EXPECT_TRUE(ClaimLeftCopies(Folder()).empty());
    }
    // Released without a decision ("later"): it is there for the next one.
    std::vector<LeftCopy> again = ClaimLeftCopies(Folder());
    ASSERT_EQ(again.size(), 1u);
    const QString path = again[0].Path();

    RecoveryCopy adopter(Folder());
    // The adopter takes over the same file and holds it, so it is no longer claimable.
    again[0].AdoptInto(adopter);
    EXPECT_EQ(adopter.Path(), path);
    EXPECT_TRUE(ClaimLeftCopies(Folder()).empty());
    // The adopter writes under the adopted name rather than beside it.
    adopter.Write(Snapshot({u"second"_s}));
    EXPECT_EQ(CopiesIn(Folder()), QStringList{QFileInfo(path).fileName()});
    adopter.Remove();
    EXPECT_TRUE(Entries(Folder()).isEmpty());
}

TEST_F(RecoveryStore, AnotherProgramsCopyIsClaimedOnlyOnceItsWriterIsGone)
{
    QProcess writer;
    writer.start(selfPath, {QStringLiteral("--hold-copy"), Folder()});
    ASSERT_TRUE(writer.waitForReadyRead(20000));
    // Waiting for the child's line guarantees the copy exists before the claim is tried.
    ASSERT_EQ(writer.readLine().trimmed(), "written");
    EXPECT_TRUE(ClaimLeftCopies(Folder()).empty());
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    // SIGKILL gives the child no chance to tidy up, so the hold must end with the process itself.
    ASSERT_TRUE(writer.waitForFinished(20000));
    std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].ReadText(), u"held\nby a child"_s);
}

TEST_F(RecoveryStore, HalfDoneFilesAreTidiedAndOtherFilesLeftAlone)
{
    QDir().mkpath(Folder());
    // Writes straight into the folder, bypassing the store.
    const auto make = [&](const QString& name, const QByteArray& bytes) {
        QFile file(Folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    make(u"doc-00000000000000aa.lock"_s, {});              // lock without a copy
    make(u"doc-00000000000000bb.recovery.tmp"_s, "half");  // a write that was killed
    make(u"doc-00000000000000cc.recovery"_s, "not a copy");
    make(u"inplace-1234"_s, "someone else's");
    // The stray lock and the half-written temporary file are deleted. The unreadable cc copy is
    // not offered but is kept, now with a lock beside it. The file with an unrelated name stays.
    EXPECT_TRUE(ClaimLeftCopies(Folder()).empty());
    EXPECT_EQ(Entries(Folder()),
              (QStringList{u"doc-00000000000000cc.lock"_s, u"doc-00000000000000cc.recovery"_s,
                           u"inplace-1234"_s}));
}

TEST_F(RecoveryStore, ACopyCutShortIsNotRestored)
{
    RecoveryCopy(Folder()).Write(Snapshot({u"abcdef"_s}));
    const QString path = Folder() + QLatin1Char('/') + CopiesIn(Folder())[0];
    // Cuts two bytes off the end of the copy.
    QFile::resize(path, QFileInfo(path).size() - 2);
    // A shortened copy is still claimed; the damage shows only when its text is read.
    std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THROW(left[0].ReadText(), platform::Exception);
}

TEST_F(RecoveryStore, NoFolderIsAnErrorThatLeavesNothingBehind)
{
    // A plain file where a parent folder is needed makes creating the folder fail.
    const QString blocker = dir_.filePath(QStringLiteral("file"));
    QFile(blocker).open(QIODevice::WriteOnly);
    RecoveryCopy copy(blocker + QStringLiteral("/recovery"));
    try {
        copy.Write(Snapshot({u"a"_s}));
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_TRUE(error.Message().contains(u"復元用のコピーを保存できません"_s))
            << error.Message().toStdString();
    }
    // A failed write leaves no copy at its path.
    EXPECT_FALSE(copy.Exists());
}

class RecoveryKeeperTest : public RecoveryStore {
protected:
    QStringList Copies() const { return CopiesIn(Folder()); }
    // Claiming only sees copies whose holder is gone; otherwise it reports the count, for example
    // "<0 copies>".
    QString CopyText()
    {
        std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
        return left.size() == 1 ? left[0].ReadText()
                                : QStringLiteral("<%1 copies>").arg(left.size());
    }
    // Inserts at the end, which marks the document modified.
    void Type(const QString& text) { document_.Replace(document_.End(), document_.End(), text); }

    editor::EditorDocument document_;
    // A file that does not exist; the keeper reads it through the lambda and puts it in the
    // header.
    QString fileName_ = QStringLiteral("/nowhere/a.txt");
};

TEST_F(RecoveryKeeperTest, WritesAfterAQuietMomentAndRemovesOnceNothingIsUnsaved)
{
    // A 50 ms quiet time lets one short pause trigger a write, while the minute-long limit never
    // fires here.
    RecoveryKeeper keeper(document_, [this] { return fileName_; }, Folder(), nullptr,
                          {.quietMs = 50, .longestMs = 60000});
    Type(u"abc"_s);
    ASSERT_TRUE(WaitUntil([&] { return Copies().size() == 1; }));
    Type(u"d"_s);
    // The keeper holds it, so it is read here by name.
    const QString path = Folder() + QLatin1Char('/') + Copies()[0];
    const auto bytes = [&] {
        QFile copy(path);
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    };
    // The first write held only abc, so this waits for a later write that includes d.
    ASSERT_TRUE(WaitUntil([&] { return bytes().endsWith(QByteArray("a\0b\0c\0d\0", 8)); }));
    EXPECT_TRUE(bytes().contains("file: /nowhere/a.txt\n"));

    document_.SetModified(false);  // saved
    // Once nothing is unsaved, the keeper removes both the copy and its lock.
    ASSERT_TRUE(WaitUntil([&] { return Entries(Folder()).isEmpty(); }));

    Type(u"e"_s);
    ASSERT_TRUE(WaitUntil([&] { return Copies().size() == 1; }));
    keeper.Discard();  // closed with No
    // Discard removes the copy although the document is still modified.
    ASSERT_TRUE(WaitUntil([&] { return Entries(Folder()).isEmpty(); }));
}

TEST_F(RecoveryKeeperTest, ContinuousTypingIsWrittenAtTheLatestAfterTheLongestWait)
{
    // An hour of quiet never passes here, so only the 100 ms longest wait can cause the write.
    RecoveryKeeper keeper(document_, [this] { return fileName_; }, Folder(), nullptr,
                          {.quietMs = 3600000, .longestMs = 100});
    // Never quiet for long, yet written.
    EXPECT_TRUE(WaitUntil([&] {
        // Each check types again, so the document is never quiet.
        Type(u"x"_s);
        return Copies().size() == 1;
    }));
}

TEST_F(RecoveryKeeperTest, WriteNowWritesAtOnceAndStopLeavesTheCopyWhateverHappensAfter)
{
    {
        // Both waits are an hour, so only WriteNow writes.
        RecoveryKeeper keeper(document_, [this] { return fileName_; }, Folder(), nullptr,
                              {.quietMs = 3600000, .longestMs = 3600000});
        Type(u"unsaved"_s);
        EXPECT_TRUE(keeper.WriteNow());
        ASSERT_EQ(Copies().size(), 1);
        // Written again only when there is something new (each write is a new file).
        const QString path = Folder() + QLatin1Char('/') + Copies()[0];
        // Each write makes a new file, so an unchanged inode shows WriteNow skipped a write yet
        // still returned true.
        const quint64 inode = mirabek::StampOf(path).inode;
        EXPECT_TRUE(keeper.WriteNow());
        EXPECT_EQ(mirabek::StampOf(path).inode, inode);
        Type(u"!"_s);
        EXPECT_TRUE(keeper.WriteNow());
        EXPECT_NE(mirabek::StampOf(path).inode, inode);
        // After Stop, neither becoming unmodified nor Discard removes the copy, even once queued
        // events have run.
        keeper.Stop();
        document_.SetModified(false);
        keeper.Discard();
        QCoreApplication::processEvents();
    }
    // The keeper was destroyed at the end of the scope, so the copy is claimable and holds the
    // last text.
    EXPECT_EQ(CopyText(), u"unsaved!"_s);
}

TEST_F(RecoveryKeeperTest, AFailureIsReportedOnceUntilACopyIsWrittenAgain)
{
    // A plain file named state blocks creating state/recovery.
    const QString blocker = dir_.filePath(QStringLiteral("state"));
    QFile(blocker).open(QIODevice::WriteOnly);  // where the folder should be
    RecoveryKeeper keeper(document_, [this] { return fileName_; }, Folder(), nullptr,
                          {.quietMs = 3600000, .longestMs = 3600000});
    int failed = 0;
    QObject::connect(&keeper, &RecoveryKeeper::WriteFailed, [&] { ++failed; });
    Type(u"a"_s);
    EXPECT_FALSE(keeper.WriteNow());
    Type(u"b"_s);
    EXPECT_FALSE(keeper.WriteNow());
    // The second failure in a row emits no second signal.
    EXPECT_EQ(failed, 1);
    QFile::remove(blocker);
    // A successful write re-arms reporting, so the next failure signals again.
    EXPECT_TRUE(keeper.WriteNow());
    QFile::remove(Folder() + QLatin1Char('/') + Copies()[0]);
    QDir(Folder()).removeRecursively();
    QDir(dir_.path()).rmdir(QStringLiteral("state"));
    // Removes the copy and folder, then puts the blocker back so the next write fails.
    QFile(blocker).open(QIODevice::WriteOnly);
    Type(u"c"_s);
    EXPECT_FALSE(keeper.WriteNow());
    EXPECT_EQ(failed, 2);
}

TEST_F(RecoveryKeeperTest, AnAdoptedCopyIsWrittenOverWithItsStamp)
{
    // The adopted copy's stamp must survive the keeper's rewrite, although the keeper's document
    // names a file that does not exist.
    mirabek::FileStamp stamp{.exists = true, .device = 1, .inode = 2, .size = 3, .modifiedNs = 4};
    {
        RecoverySnapshot snapshot = Snapshot({u"old"_s}, fileName_);
        snapshot.fileStamp = stamp;
        RecoveryCopy(Folder()).Write(snapshot);
    }
    std::vector<LeftCopy> left = ClaimLeftCopies(Folder());
    ASSERT_EQ(left.size(), 1u);
    const QString name = QFileInfo(left[0].Path()).fileName();
    {
        RecoveryKeeper keeper(document_, [this] { return fileName_; }, Folder(), nullptr,
                              {.quietMs = 3600000, .longestMs = 3600000});
        // Adopting before editing makes the keeper write over the claimed file instead of creating
        // a new one.
        keeper.Adopt(left[0]);
        document_.SetText(left[0].ReadText());
        // Marked modified so the keeper treats the restored text as unsaved.
        document_.SetModified(true);
        Type(u"new"_s);
        EXPECT_TRUE(keeper.WriteNow());
        EXPECT_EQ(Copies(), QStringList{name});
    }
    std::vector<LeftCopy> after = ClaimLeftCopies(Folder());
    ASSERT_EQ(after.size(), 1u);
    // The adopted text plus what was typed.
    EXPECT_EQ(after[0].ReadText(), u"oldnew"_s);
    EXPECT_EQ(after[0].Header().fileStamp, stamp);
}

}  // namespace

int main(int argc, char** argv)
{
    // The other program of the lock test: writes a copy, says so, and waits to be killed.
    if (argc == 3 && qstrcmp(argv[1], "--hold-copy") == 0) {
        // The child needs an application object before it uses RecoveryCopy.
        QCoreApplication application(argc, argv);
        RecoveryCopy copy(QString::fromLocal8Bit(argv[2]));
        copy.Write(Snapshot({u"held"_s, u"by a child"_s}, {}, {.lineBreak = LineBreak::Lf}));
        std::puts("written");
        // Flushed so the parent's waitForReadyRead sees the line while the child is still running.
        std::fflush(stdout);
        // Pausing forever keeps the process, and so its hold on the copy, alive until it is
        // killed.
        for (;;)
            ::pause();
    }
    QCoreApplication application(argc, argv);
    // Stored so the lock test can start this binary again in its hold mode.
    selfPath = QCoreApplication::applicationFilePath();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
