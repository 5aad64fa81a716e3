// Saves that are killed half-way, or that fail on a full, read-only or forbidden folder: the
// old file stays whole, nothing partial takes its place, each failure names the file and the
// system's reason, and the leftovers of killed saves are told from the user's files.
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "platform/SafeSave.h"
#include "platform/SystemLocale.h"
#include "platform/TextFile.h"
#include "tests/platform/Unprivileged.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <thread>

using namespace platform;

// Readable failure output for names and messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The test binary is linked with --wrap=write and --wrap=fsync: the writer's system calls
// come here, and a test can make them fail as a full disk or a failing device would.
extern "C" {
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
}

namespace {

struct InjectedFailure {
    int writeError = 0;  // a write after the first one fails with this
    bool writeStarted = false;
    int fsyncError = 0;
    size_t smallWritesPass = 0;  // writes shorter than this are left alone
};
InjectedFailure injected;

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size)
{
    if (injected.writeError != 0 && size >= injected.smallWritesPass) {
        // The first write gets half its bytes onto the disk, as a disk that fills up does.
        if (!injected.writeStarted) {
            injected.writeStarted = true;
            return __real_write(fd, data, size > 1 ? size / 2 : size);
        }
        errno = injected.writeError;
        return -1;
    }
    return __real_write(fd, data, size);
}

extern "C" int __wrap_fsync(int fd)
{
    if (injected.fsyncError != 0) {
        errno = injected.fsyncError;
        return -1;
    }
    return __real_fsync(fd);
}

namespace {

QString SaveError(const QString& fileName, const char* reason)
{
    return QStringLiteral("ファイル \"%1\" を保存できません: %2")
        .arg(fileName, QString::fromUtf8(reason));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a save killed before its rename leaves beside "name": ".name.XXXXXX.tmp".
QRegularExpression LeftoverOf(const QString& name)
{
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}\\.tmp$").arg(QRegularExpression::escape(name)));
}

// Mounts a tmpfs in a mount namespace of this test process's own, so that it vanishes with
// the process whatever happens; false where the system does not allow it.
bool MountTmpfs(const QString& path, const char* options)
{
    static const bool ownNamespace =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ownNamespace &&
           ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
}

void Unmount(const QString& path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

class InterruptedSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSystemCodePage(CodePageUtf8);
        ASSERT_TRUE(dir.isValid());
        Chmod(dir.path(), 0755);  // an unprivileged child must reach the folders inside
    }
    void TearDown() override { injected = {}; }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// ---- Killed saves --------------------------------------------------------------------------

struct KillCounts {
    int oldKept = 0;
    int newWritten = 0;
    int leftovers = 0;
    int savedAside = 0;  // a kill in the middle of an in-place write: the old content set aside
};

// Where a save that writes in place sets the old content aside, and the other names the file
// has in its folder.
struct InPlace {
    QString asideFolder;
    QStringList otherNames;
};

// Saves content 0 and 1 in turn in child processes and kills each at a random moment of its
// save. After each kill the file holds the whole old content or the whole new one; anything
// else in the folder is a leftover temporary, which is counted and removed. A save that writes
// in place may leave the file neither old nor new, but then the old content waits in the aside
// folder; each copy found there must be the whole old content. Runs `rounds`
// saves, and more (up to ten times as many) until every outcome `wanted` says was seen.
KillCounts KillSavesAtRandom(const QString& fileName, const std::function<void(int)>& save,
                             int rounds, const std::function<bool(const KillCounts&)>& wanted,
                             const InPlace& inPlace = {})
{
    save(1);
    const QByteArray newBytes = ReadBytes(fileName);
    save(0);
    const QByteArray contents[2] = {ReadBytes(fileName), newBytes};
    EXPECT_NE(contents[0], contents[1]);
    const auto saveInChild = [&](int which) {
        const pid_t child = ::fork();
        if (child == 0) {
            save(which);
            ::_exit(0);
        }
        return child;
    };
    // How long a save in a child takes at most, from the fork on. The kills are spread evenly
    // over half as long again, so that some fall before the save begins to write, many while
    // it writes, and some after it is done.
    using Clock = std::chrono::steady_clock;
    Clock::duration duration{};
    for (int run = 0; run < 3; ++run) {
        const auto started = Clock::now();
        ::waitpid(saveInChild(0), nullptr, 0);
        duration = std::max(duration, Clock::now() - started);
    }
    const double span =
        1.5 * double(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());

    const QString folder = QFileInfo(fileName).absolutePath();
    const QString name = QFileInfo(fileName).fileName();
    const QRegularExpression leftover = LeftoverOf(name);
    std::mt19937 random(20241212);
    std::uniform_real_distribution<double> withinStep(0.0, 1.0);
    KillCounts counts;
    int current = 0;
    int round = 0;
    for (; round < rounds || (!wanted(counts) && round < 10 * rounds); ++round) {
        const int next = 1 - current;
        const pid_t child = saveInChild(next);
        const double moment = span * (round % rounds + withinStep(random)) / rounds;
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(moment)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const QByteArray bytes = ReadBytes(fileName);
        const QStringList asideCopies =
            inPlace.asideFolder.isEmpty() ? QStringList() : Entries(inPlace.asideFolder);
        for (const QString& copy : asideCopies) {
            const QString path = QDir(inPlace.asideFolder).filePath(copy);
            EXPECT_TRUE(copy.startsWith(QStringLiteral("inplace-")) && copy.endsWith(name))
                << copy.toStdString();
            EXPECT_TRUE(ReadBytes(path) == contents[current])
                << "round " << round << ": the copy set aside is not the old content";
            QFile::remove(path);
        }
        if (bytes == contents[next]) {
            current = next;
            ++counts.newWritten;
        } else if (bytes != contents[current] && !asideCopies.isEmpty()) {
            ++counts.savedAside;
            WriteBytes(fileName, contents[current]);  // what the user would copy back
        } else {
            EXPECT_EQ(bytes.size(), contents[current].size()) << "round " << round;
            EXPECT_TRUE(bytes == contents[current])
                << "round " << round << ": neither the old nor the new file";
            ++counts.oldKept;
        }
        for (const QString& entry : Entries(folder)) {
            if (entry == name || inPlace.otherNames.contains(entry))
                continue;
            EXPECT_TRUE(leftover.match(entry).hasMatch()) << entry.toStdString();
            QFile::remove(QDir(folder).filePath(entry));
            ++counts.leftovers;
        }
    }
    std::printf(
        "%d saves of %lld ms killed: %d left the old file, %d the new one, %d a part written with the old set aside; %d temporaries left behind\n",
        round,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()),
        counts.oldKept, counts.newWritten, counts.savedAside, counts.leftovers);
    return counts;
}

// About 2 MB of Japanese text in UTF-8, whose every line tells which content it belongs to.
QByteArray BigText(int which)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(QStringLiteral("%1 行目: 版 %2 の本文、ここに日本語の文章が続きます。")
                         .arg(i)
                         .arg(which)
                         .repeated(2));
    return EncodeTextFile(lines, TextFileFormat{});
}

// The text is encoded beforehand, so that the kills fall on the writing.
TEST_F(InterruptedSaveTest, KilledTextFileSaveLeavesTheOldOrTheNewFile)
{
    const QString fileName = Path("novel.txt");
    const QByteArray texts[2] = {BigText(0), BigText(1)};
    const KillCounts counts = KillSavesAtRandom(
        fileName, [&](int which) { WriteFileAtomically(fileName, texts[which]); }, 30,
        [](const KillCounts& c) { return c.oldKept > 0 && c.newWritten > 0 && c.leftovers > 0; });
    // Kills fell before, during and after the writing.
    EXPECT_GT(counts.oldKept, 0);
    EXPECT_GT(counts.newWritten, 0);
    EXPECT_GT(counts.leftovers, 0);
}

// A file with two names is overwritten in place: a kill at any moment leaves the old content
// in the file or set aside.
TEST_F(InterruptedSaveTest, KilledInPlaceSaveLeavesTheOldContentRecoverable)
{
    const QString fileName = Path("novel.txt");
    WriteBytes(fileName, "");
    ASSERT_EQ(::link(QFile::encodeName(fileName).constData(),
                     QFile::encodeName(Path("second name.txt")).constData()),
              0);
    SaveOptions options;
    options.asideFolder = Path("aside");
    ASSERT_TRUE(QDir().mkdir(options.asideFolder));
    const QByteArray texts[2] = {BigText(0), BigText(1)};
    const KillCounts counts = KillSavesAtRandom(
        fileName, [&](int which) { SaveFileSafely(fileName, texts[which], options); }, 30,
        [](const KillCounts& c) { return c.oldKept > 0 && c.newWritten > 0 && c.savedAside > 0; },
        {options.asideFolder, {"aside", "second name.txt"}});
    EXPECT_GT(counts.oldKept, 0);
    EXPECT_GT(counts.newWritten, 0);
    EXPECT_GT(counts.savedAside, 0);
    // The file kept both its names all along.
    EXPECT_EQ(ReadBytes(Path("second name.txt")), ReadBytes(fileName));
}

TEST_F(InterruptedSaveTest, KilledIniFileSaveLeavesTheOldOrTheNewFile)
{
    const QString fileName = Path("settings.ini");
    std::vector<MemIniFile> inis;
    for (int which = 0; which < 2; ++which) {
        QStringList lines;
        for (int section = 0; section < 30; ++section) {
            lines.append(QStringLiteral("[Section%1]").arg(section));
            for (int key = 0; key < 100; ++key)
                lines.append(QStringLiteral("Key%1=版 %2 の値 %3 ")
                                 .arg(key)
                                 .arg(which)
                                 .arg(QString(60, u'値')));
        }
        inis.emplace_back(fileName);
        inis.back().SetStrings(lines);
    }
    const KillCounts counts = KillSavesAtRandom(
        fileName, [&](int which) { inis[which].UpdateFile(); }, 30,
        [](const KillCounts& c) { return c.oldKept > 0 && c.newWritten > 0; });
    // Most of an ini save is spent building the text, before the temporary exists, so not
    // every run kills one while it writes.
    EXPECT_GT(counts.oldKept, 0);
    EXPECT_GT(counts.newWritten, 0);
}

// Leftovers of killed saves are removed by a later save of the same file once they are old
// and no save holds them; nothing else in the folder is touched.
TEST_F(InterruptedSaveTest, LaterSaveRemovesStaleLeftoversOnly)
{
    WriteBytes(Path("doc.txt"), "old");
    const QStringList leftovers = {".doc.txt.AbC123.tmp", ".doc.txt.zz9ZZ9.tmp"};
    const QStringList kept = {
        ".doc.txt.Fresh1.tmp",  // a save may be writing it right now
        ".doc.txt.Locked.tmp",  // a save in progress holds it
        ".doc.txt.AbC12.tmp",    ".doc.txt.AbC123.tmp~", "doc.txt.AbC123.tmp",
        ".other.txt.AbC123.tmp", ".doc.txt.Ab-123.tmp",
    };
    for (const QString& name : leftovers + kept)
        WriteBytes(Path(name), "partial");
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const QString& name : leftovers + kept) {
        if (name == ".doc.txt.Fresh1.tmp")
            continue;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path(name)).constData(), hourAgo, 0), 0);
    }
    const int lockHolder =
        ::open(QFile::encodeName(Path(".doc.txt.Locked.tmp")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);

    WriteFileAtomically(Path("doc.txt"), "new");
    ::close(lockHolder);
    QStringList expected = kept + QStringList{"doc.txt"};
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(ReadBytes(Path("doc.txt")), QByteArray("new"));
}

// The temporary's name is cut short for the longest names a folder can hold.
TEST_F(InterruptedSaveTest, SavesFilesWithTheLongestNames)
{
    for (const QString& name : {QString(255, u'a'), QString(85, u'あ'),
                                QStringLiteral("ab") + QString(84, u'あ') + u'c'}) {
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        const QString fileName = Path(name);
        WriteFileAtomically(fileName, "old");
        WriteFileAtomically(fileName, "new");
        EXPECT_EQ(ReadBytes(fileName), QByteArray("new"));
        EXPECT_EQ(Entries(dir.path()), QStringList{name});
        QFile::remove(fileName);
    }
}

// ---- Failed saves -------------------------------------------------------------------------

// A full disk: a real tmpfs where this machine lets the test mount one, and in any case the
// writer's system calls made to fail as a full or failing disk makes them fail.
TEST_F(InterruptedSaveTest, FullDiskFailsTheSaveAndKeepsTheOldFile)
{
    struct Case {
        const char* what;
        const char* mountOptions;  // a tmpfs for the folder, or nullptr
        InjectedFailure failure;
        const char* reason;
    } cases[] = {
        {"tmpfs out of space", "size=256k", {}, "No space left on device"},
        {"tmpfs out of inodes", "nr_inodes=2", {}, "No space left on device"},
        {"write fails", nullptr, {ENOSPC, false, 0}, "No space left on device"},
        {"flush fails (delayed allocation)",
         nullptr,
         {0, false, ENOSPC},
         "No space left on device"},
        {"flush fails (device error)", nullptr, {0, false, EIO}, "Input/output error"},
    };
    int mounted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Path(QString::fromUtf8(c.what));
        ASSERT_TRUE(QDir().mkdir(folder));
        if (c.mountOptions != nullptr) {
            if (!MountTmpfs(folder, c.mountOptions))
                continue;
            ++mounted;
        }
        const QString fileName = folder + QStringLiteral("/文書.txt");
        WriteFileAtomically(fileName, "old");

        injected = c.failure;
        QString message;
        try {
            WriteFileAtomically(fileName, QByteArray(1 << 20, 'x'));
        } catch (const Exception& e) {
            message = e.Message();
        }
        injected = {};
        EXPECT_EQ(message, SaveError(fileName, c.reason));
        EXPECT_EQ(ReadBytes(fileName), QByteArray("old"));
        EXPECT_EQ(Entries(folder), QStringList{"文書.txt"});
        if (c.mountOptions != nullptr)
            Unmount(folder);
    }
    if (mounted == 0)
        std::printf("(no tmpfs could be mounted here: only the injected failures ran)\n");
}

// A save in place that fails puts the old content back and takes its copy away again; a
// failure to set the old content aside first ends the save with the file untouched.
TEST_F(InterruptedSaveTest, FailedInPlaceSaveLeavesTheOldContent)
{
    const QString aside = Path("aside");
    struct Case {
        const char* what;
        const char* mountOptions;
        InjectedFailure failure;
        QString message;  // after the file's name
    } cases[] = {
        {"tmpfs out of space", "size=256k", {}, "No space left on device"},
        {"write fails", nullptr, {ENOSPC, false, 0, 1024}, "No space left on device"},
        {"flush fails",
         nullptr,
         {0, false, EIO},
         QStringLiteral("元の内容の控えを \"%1\" に作れません (Input/output error)").arg(aside)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Path(QString::fromUtf8(c.what));
        ASSERT_TRUE(QDir().mkdir(folder));
        if (c.mountOptions != nullptr && !MountTmpfs(folder, c.mountOptions))
            continue;
        const QString fileName = folder + QStringLiteral("/文書.txt");
        WriteBytes(fileName, "old");
        ASSERT_EQ(::link(QFile::encodeName(fileName).constData(),
                         QFile::encodeName(folder + "/link").constData()),
                  0);
        SaveOptions options;
        options.asideFolder = aside;
        injected = c.failure;
        QString message;
        try {
            SaveFileSafely(fileName, QByteArray(1 << 20, 'x'), options);
        } catch (const Exception& e) {
            message = e.Message();
        }
        injected = {};
        EXPECT_EQ(message, SaveError(fileName, "") + c.message);
        EXPECT_EQ(ReadBytes(fileName), QByteArray("old"));
        EXPECT_EQ(Entries(folder), (QStringList{"link", "文書.txt"}));
        EXPECT_TRUE(Entries(aside).isEmpty());
        if (c.mountOptions != nullptr)
            Unmount(folder);
    }
}

// Each refusal names the file and the system's reason. The writer runs as an unprivileged
// child: root would write into a folder without write permission.
TEST_F(InterruptedSaveTest, RefusedSaveNamesTheFileAndTheReason)
{
    // A folder without write permission, holding the file.
    ASSERT_TRUE(QDir().mkdir(Path("locked")));
    WriteBytes(Path("locked/file.txt"), "old");
    Chmod(Path("locked"), 0555);
    // A writable folder in which the target is a folder.
    ASSERT_TRUE(QDir().mkpath(Path("open/file.txt")));
    ChownToNobody(Path("open"));
    // A read-only mount, holding the file, where the machine allows mounting one.
    ASSERT_TRUE(QDir().mkdir(Path("readonly")));
    const bool mounted = MountTmpfs(Path("readonly"), "size=64k,mode=0777");
    if (mounted) {
        WriteBytes(Path("readonly/file.txt"), "old");
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(Path("readonly")).constData(), nullptr,
                          MS_REMOUNT | MS_RDONLY, nullptr),
                  0);
    }

    struct Case {
        const char* folder;
        const char* reason;
    } cases[] = {
        {"locked", "Permission denied"},
        {"open", "Is a directory"},
        {"readonly", "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (std::strcmp(c.folder, "readonly") == 0 && !mounted)
            continue;
        const QString folder = Path(QString::fromUtf8(c.folder));
        const QString fileName = folder + QStringLiteral("/file.txt");
        const QStringList before = Entries(folder);
        EXPECT_EQ(FailureOfUnprivileged([&] { WriteFileAtomically(fileName, "new"); }),
                  SaveError(fileName, c.reason));
        EXPECT_EQ(Entries(folder), before);
        if (QFileInfo(fileName).isFile())
            EXPECT_EQ(ReadBytes(fileName), QByteArray("old"));
        else
            EXPECT_TRUE(QFileInfo(fileName).isDir());
    }
    // And the ini writer reports the same way.
    MemIniFile ini(Path("locked/settings.ini"));
    ini.WriteString("S", "K", "v");
    EXPECT_EQ(FailureOfUnprivileged([&] { ini.UpdateFile(); }),
              SaveError(Path("locked/settings.ini"), "Permission denied"));

    Chmod(Path("locked"), 0755);
    if (mounted)
        Unmount(Path("readonly"));
}

}  // namespace
