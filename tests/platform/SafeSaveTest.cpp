// What a save keeps of the file it writes (links, owner, group, mode, extended attributes and
// ACLs), where it must write in place, which links it refuses to follow, and how a file's
// identity tells changes made by other programs.
#include "platform/SafeSave.h"
#include "platform/Exception.h"
#include "platform/FileIdentity.h"
#include "tests/platform/Unprivileged.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

using namespace platform;

// gtest uses this overload when a failed check prints a QString, so the value shows as quoted
// UTF-8 text rather than as the raw bytes of the object.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The account that the root-only tests hand folders, files and links to with chown, so that their
// owner differs from the running user.
constexpr uid_t NobodyId = 65534;
constexpr uid_t DaemonId = 1;     // another ordinary account
constexpr gid_t AudioGroup = 29;  // a group nobody is not in

// Converts a path to the local 8-bit file name encoding that Qt itself uses, so the POSIX calls
// below reach the same file Qt does.
QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Uses lstat, so for a symbolic link it describes the link, not its target; when the call fails
// the test is marked failed and the zero-filled struct is still returned.
struct stat StatOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(Encoded(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// Hidden and system entries are included, . and .. are left out, and the list is sorted by name,
// so any temporary file or copy a save leaves behind changes the list.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An extended attribute's value, or an empty optional when it is not there.
std::optional<QByteArray> Attribute(const QString& path, const char* name)
{
    // A value longer than this buffer makes lgetxattr fail, which reads here as absent; the tests
    // only store short values.
    char value[256];
    // The l variant reads the attribute of a symbolic link itself, not of its target; a negative
    // size covers a missing attribute and a file system without support alike.
    const ssize_t size = ::lgetxattr(Encoded(path).constData(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return QByteArray(value, size);
}

// The binary form of a POSIX access ACL (what setfacl stores in system.posix_acl_access):
// owner rw, the named user rw, group r, mask rw, others none.
QByteArray AccessAcl(uid_t namedUser)
{
    // The fields are appended one by one below rather than the struct as a whole, so no padding
    // enters the bytes; each goes in host byte order.
    struct Entry {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFF},  // owner
        {0x02, 6, namedUser},   // named user
        {0x04, 4, 0xFFFFFFFF},  // owning group
        {0x10, 6, 0xFFFFFFFF},  // mask
        {0x20, 0, 0xFFFFFFFF},  // others
    };
    // The result is a 4-byte version followed by 8 bytes per entry: 4 + 5 × 8 = 44 bytes.
    QByteArray acl;
    const quint32 version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& entry : entries) {
        acl.append(reinterpret_cast<const char*>(&entry.tag), 2);
        acl.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        acl.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    return acl;
}

class SafeSaveTest : public ::testing::Test {
protected:
    // QTemporaryDir creates its folder for its owner only; opening it to 0755 lets other accounts
    // reach the files inside. Each test gets its own empty aside folder, so a copy left there
    // after a save can be seen.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(Encoded(dir.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(Path("aside")));
        options.asideFolder = Path("aside");
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Only an effective user id of 0 may chown files to other accounts, which every test calling
    // this needs.
    void RequireRoot()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to hand files to other users";
    }
    // A folder of nobody's, where an unprivileged child may write.
    QString NobodysFolder(const QString& name)
    {
        const QString folder = Path(name);
        EXPECT_TRUE(QDir().mkdir(folder));
        // Failures are recorded with EXPECT, not ASSERT, because gtest's ASSERT macros only work
        // in functions returning void; the path is returned either way.
        EXPECT_EQ(::chown(Encoded(folder).constData(), NobodyId, NobodyId), 0);
        return folder;
    }

    // Removed together with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
    // Passed to each save in a test; tests change asideFolder or expected before saving, or save
    // with a copy.
    SaveOptions options;
};

// ---- Identity ------------------------------------------------------------------------------

TEST(FileIdentityTest, DigestOfAFileIsTheDigestOfItsBytes)
{
    QTemporaryDir dir;
    // Over two of the blocks the digest is taken in, with a tail that fills none.
    QByteArray bytes((5 << 19) + 13, '\0');
    // Byte i holds i × 131 mod 251, e.g. byte 2 holds 262 mod 251 = 11, so the content is not one
    // repeated value.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 % 251);
    WriteBytes(dir.filePath("big"), bytes);
    const FileIdentity identity = CaptureFileIdentity(dir.filePath("big"));
    ASSERT_TRUE(identity.hasDigest);
    EXPECT_EQ(identity.digest, ContentDigest(bytes));
    EXPECT_EQ(identity.size, bytes.size());
    // One byte changed anywhere changes it.
    for (const qsizetype at : {qsizetype(0), qsizetype(1 << 20), bytes.size() - 1}) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 1);
        EXPECT_NE(ContentDigest(changed), identity.digest) << at;
    }
    // A path with nothing at it still yields an identity, with exists false.
    EXPECT_FALSE(CaptureFileIdentity(dir.filePath("missing")).exists);
}

TEST(FileIdentityTest, TellsWhatAnotherProgramDidToTheFile)
{
    // Each case acts on a freshly written file in its own temporary folder and names the change
    // CheckFileIdentity must report.
    struct Case {
        const char* what;
        std::function<void(const QString& file, const QString& folder)> act;
        FileChange expected;
    } cases[] = {
        {"nothing", [](const QString&, const QString&) {}, FileChange::None},
        {"mode changed",
         [](const QString& f, const QString&) { ::chmod(Encoded(f).constData(), 0600); },
         FileChange::None},
        {"touched",
         [](const QString& f, const QString&) {
             // Both times are set 60 seconds ahead while the text stays the same, so a changed
             // time alone is not reported as a modification.
             const timespec later[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
             ::utimensat(AT_FDCWD, Encoded(f).constData(), later, 0);
         },
         FileChange::None},
        {"appended to",
         [](const QString& f, const QString&) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more\n");
         },
         FileChange::Modified},
        {"rewritten at once, same size",
         [](const QString& f, const QString&) { WriteBytes(f, "first line\nsecond LINE\n"); },
         FileChange::Modified},
        {"rewritten, old time put back (cp -p)",
         [](const QString& f, const QString&) {
             // The new text has the same length as the old, 23 bytes, and both times are restored,
             // so only the content can tell the change.
             const struct stat before = StatOf(f);
             WriteBytes(f, "FIRST line\nsecond line\n");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, Encoded(f).constData(), times, 0);
         },
         FileChange::Modified},
        {"replaced by rename",
         [](const QString& f, const QString& folder) {
             // The rename puts a different file with other text under the name.
             WriteBytes(folder + "/new", "other text\n");
             ::rename(Encoded(folder + "/new").constData(), Encoded(f).constData());
         },
         FileChange::Replaced},
        {"replaced by rename, same text",
         [](const QString& f, const QString& folder) {
             // The replacement holds the text that was recorded; the expected None shows that a
             // rename with equal content is not reported.
             WriteBytes(folder + "/new", "first line\nsecond line\n");
             ::rename(Encoded(folder + "/new").constData(), Encoded(f).constData());
         },
         FileChange::None},
        {"deleted", [](const QString& f, const QString&) { QFile::remove(f); },
         FileChange::Deleted},
        {"renamed away",
         [](const QString& f, const QString& folder) { QFile::rename(f, folder + "/moved"); },
         FileChange::Deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps the other cases' files and renames out of each check.
        QTemporaryDir dir;
        const QString file = dir.filePath("doc.txt");
        WriteBytes(file, "first line\nsecond line\n");
        const FileIdentity recorded = CaptureFileIdentity(file);
        ASSERT_TRUE(recorded.exists && recorded.hasDigest);
        c.act(file, dir.path());
        const FileCheck check = CheckFileIdentity(recorded, file);
        EXPECT_EQ(check.change, c.expected);
        // What was found can stand in for the record: looking again finds nothing new.
        if (check.current.exists)
            EXPECT_EQ(CheckFileIdentity(check.current, file).change, FileChange::None);
    }
    // A file where there was none is a replacement too.
    QTemporaryDir dir;
    // The identity of a path with nothing at it; while nothing is there, checking it finds no
    // change.
    const FileIdentity none = CaptureFileIdentity(dir.filePath("later.txt"));
    EXPECT_EQ(CheckFileIdentity(none, dir.filePath("later.txt")).change, FileChange::None);
    WriteBytes(dir.filePath("later.txt"), "x");
    EXPECT_EQ(CheckFileIdentity(none, dir.filePath("later.txt")).change, FileChange::Replaced);
}

// ---- What a save keeps ---------------------------------------------------------------------

TEST_F(SafeSaveTest, HardLinksStayOneFile)
{
    const QString file = Path("doc.txt");
    // The old text is longer than the new, so a write in place must also cut the file to the new
    // length.
    WriteBytes(file, "old text, longer than the new one\n");
    // A second name for the same inode: a save by rename would leave "other name" with the old
    // text.
    ASSERT_EQ(::link(Encoded(file).constData(), Encoded(Path("other name")).constData()), 0);
    const ino_t inode = StatOf(file).st_ino;
    const FileIdentity written = SaveFileSafely(file, "new\n", options);
    EXPECT_EQ(ReadBytes(file), QByteArray("new\n"));
    EXPECT_EQ(ReadBytes(Path("other name")), QByteArray("new\n"));
    // The same inode and a link count of 2 show the file was written in place, not replaced.
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 2u);
    // The identity the save returns describes the file as written, so checking it at once finds no
    // change.
    EXPECT_EQ(written.inode, quint64(inode));
    EXPECT_EQ(CheckFileIdentity(written, file).change, FileChange::None);
    // The aside folder is empty afterwards, so nothing kept there for the in-place write outlives
    // the save.
    EXPECT_TRUE(Entries(Path("aside")).isEmpty());
    EXPECT_EQ(Entries(dir.path()), (QStringList{"aside", "doc.txt", "other name"}));
}

TEST_F(SafeSaveTest, ModeGroupAttributesAndAclCarryOver)
{
    const QString file = Path("doc.txt");
    WriteBytes(file, "old\n");
    // 02640 includes the set-group-id bit, so the comparison below covers that bit too.
    ASSERT_EQ(::chmod(Encoded(file).constData(), 02640), 0);
    // Only root can give the file to another owner and group; otherwise both stay the running
    // user's.
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(Encoded(file).constData(), DaemonId, AudioGroup), 0);
    // Each attribute check below runs only where the file system accepted the attribute when it
    // was set.
    const bool userAttributes =
        ::lsetxattr(Encoded(file).constData(), "user.origin", "scanner", 7, 0) == 0;
    const QByteArray acl = AccessAcl(NobodyId);
    const bool acls = ::lsetxattr(Encoded(file).constData(), "system.posix_acl_access",
                                  acl.constData(), size_t(acl.size()), 0) == 0;
    const struct stat before = StatOf(file);

    SaveFileSafely(file, "new\n", options);
    EXPECT_EQ(ReadBytes(file), QByteArray("new\n"));
    const struct stat after = StatOf(file);
    // The whole st_mode is compared: file type, permission bits and the set-group-id bit.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (userAttributes)
        EXPECT_EQ(Attribute(file, "user.origin"), QByteArray("scanner"));
    else
        std::printf("(user.* attributes not supported here: %s)\n", std::strerror(errno));
    if (acls)
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    else
        std::printf("(ACLs not supported here)\n");
    if (!root)
        std::printf("(not root: the owner and group were the user's own)\n");
}

// A folder's default ACL would give a new file an ACL the old one never had.
TEST_F(SafeSaveTest, NoAttributeIsAddedThatTheOldFileLacked)
{
    const QString folder = Path("shared");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QByteArray acl = AccessAcl(NobodyId);
    // Under POSIX ACL rules, files created in a folder with a default ACL get it as their access
    // ACL, so a new file written beside the old one would pick it up.
    if (::lsetxattr(Encoded(folder).constData(), "system.posix_acl_default", acl.constData(),
                    size_t(acl.size()), 0) != 0)
        GTEST_SKIP() << "default ACLs not supported here: " << std::strerror(errno);
    const QString file = folder + "/doc.txt";
    WriteBytes(file, "old\n");
    // The file created in the folder inherited the ACL; removing it leaves the old file with none,
    // and the assertion makes sure there was one to remove.
    ASSERT_EQ(::lremovexattr(Encoded(file).constData(), "system.posix_acl_access"), 0);
    // Sets the plain mode the saved file is expected to keep once the ACL is gone.
    ASSERT_EQ(::chmod(Encoded(file).constData(), 0644), 0);
    SaveFileSafely(file, "new\n", options);
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0644u);
}

TEST_F(SafeSaveTest, SymbolicLinksAreWrittenThrough)
{
    ASSERT_TRUE(QDir().mkdir(Path("real")));
    WriteBytes(Path("real/doc.txt"), "old\n");
    // The relative target is resolved from the link's own folder; link2.txt then points at
    // link.txt, making a chain of two links.
    ASSERT_TRUE(QFile::link("real/doc.txt", Path("link.txt")));
    ASSERT_TRUE(QFile::link(Path("link.txt"), Path("link2.txt")));
    // Saving through the chain must change only the regular file at its end and leave both links
    // as links.
    SaveFileSafely(Path("link2.txt"), "new\n", options);
    EXPECT_TRUE(QFileInfo(Path("link.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(Path("link2.txt")).isSymLink());
    EXPECT_EQ(ReadBytes(Path("real/doc.txt")), QByteArray("new\n"));
}

// The name must still lead to the file that was read, unless the caller says otherwise.
TEST_F(SafeSaveTest, AFileReplacedSinceItWasReadIsNotWritten)
{
    const QString file = Path("doc.txt");
    WriteBytes(file, "read\n");
    // The identity recorded at read time, which the save compares with what is at the name now.
    options.expected = CaptureFileIdentity(file);
    WriteBytes(Path("other"), "someone else's\n");
    // The rename puts a different file under the name, so the save throws FileReplacedError and
    // writes nothing.
    ASSERT_EQ(::rename(Encoded(Path("other")).constData(), Encoded(file).constData()), 0);
    EXPECT_THROW(SaveFileSafely(file, "mine\n", options), FileReplacedError);
    EXPECT_EQ(ReadBytes(file), QByteArray("someone else's\n"));

    // Gone altogether: the save makes it anew.
    QFile::remove(file);
    // With nothing at the name, the same expected identity no longer stops the save.
    SaveFileSafely(file, "mine\n", options);
    EXPECT_EQ(ReadBytes(file), QByteArray("mine\n"));
    // Confirmed by the user: whatever is there.
    options.expected.reset();
    SaveFileSafely(file, "mine again\n", options);
    EXPECT_EQ(ReadBytes(file), QByteArray("mine again\n"));
}

// A FIFO or a device is not a document: nothing is written into it or over it.
TEST_F(SafeSaveTest, OnlyRegularFilesAreSaved)
{
    ASSERT_EQ(::mkfifo(Encoded(Path("fifo")).constData(), 0644), 0);
    // "device" is a symbolic link to /dev/null, so the check applies to what the link leads to.
    ASSERT_TRUE(QFile::link("/dev/null", Path("device")));
    for (const char* name : {"fifo", "device"}) {
        SCOPED_TRACE(name);
        try {
            SaveFileSafely(Path(name), "text\n", options);
            // Reached only when the save returned without throwing.
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            // Only the start of the message, which names the path, is fixed; the reason after it
            // is not compared.
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("ファイル \"%1\" を保存できません").arg(Path(name))))
                << e.Message().toStdString();
        }
    }
    // The FIFO was not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(Path("fifo")).isFile());
}

// ---- As an ordinary user ---------------------------------------------------------------------

// Where rename would change what the file is, or is not allowed, the file is written in place.
TEST_F(SafeSaveTest, WritesInPlaceWhereARenameCannotKeepTheFile)
{
    RequireRoot();
    // The unprivileged saves need an aside folder they may write in.
    options.asideFolder = NobodysFolder("nobody-aside");
    // A folder of root's, not writable by nobody, holding nobody's file.
    ASSERT_TRUE(QDir().mkdir(Path("locked")));
    // A sticky folder anyone may write to (as /tmp), holding root's file that anyone may write.
    ASSERT_TRUE(QDir().mkdir(Path("sticky")));
    // 01777 lets every account create entries, and the sticky bit keeps each from renaming or
    // deleting other accounts' entries.
    ASSERT_EQ(::chmod(Encoded(Path("sticky")).constData(), 01777), 0);
    // nobody's folder, holding nobody's file of a group nobody is not in.
    NobodysFolder("group");

    // Each file is written by root and then given the owner, group and mode listed, before the
    // save runs through FailureOfUnprivileged.
    struct Case {
        const char* file;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {"locked/doc.txt", NobodyId, NobodyId, 0644},
        {"sticky/doc.txt", 0, 0, 0666},
        {"group/doc.txt", NobodyId, AudioGroup, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = Path(c.file);
        WriteBytes(file, "the old text\n");
        ASSERT_EQ(::chown(Encoded(file).constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(Encoded(file).constData(), c.mode), 0);
        const struct stat before = StatOf(file);
        const QStringList entries = Entries(QFileInfo(file).path());
        // An empty string means the save ran without failure; a failing save gives its exception
        // message instead.
        EXPECT_EQ(FailureOfUnprivileged([&] { SaveFileSafely(file, "new\n", options); }), "");
        EXPECT_EQ(ReadBytes(file), QByteArray("new\n"));
        const struct stat after = StatOf(file);
        // The same inode, owner, group and mode show the save wrote into the existing file.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        // The folder's entries are unchanged, so no temporary file remains.
        EXPECT_EQ(Entries(QFileInfo(file).path()), entries);
        EXPECT_TRUE(Entries(options.asideFolder).isEmpty());
    }
    ASSERT_EQ(::chmod(Encoded(Path("locked")).constData(), 0755), 0);
}

TEST_F(SafeSaveTest, ReadOnlyFilesAreToldAndKeepTheirMode)
{
    RequireRoot();
    options.asideFolder = NobodysFolder("nobody-aside");
    const QString folder = NobodysFolder("own");
    WriteBytes(folder + "/plain.txt", "old\n");
    WriteBytes(folder + "/linked.txt", "old\n");
    WriteBytes(folder + "/writable.txt", "old\n");
    // The second name makes linked.txt a file with two links.
    ASSERT_EQ(::link(Encoded(folder + "/linked.txt").constData(),
                     Encoded(folder + "/second name").constData()),
              0);
    // All three go to nobody, read-only; writable.txt alone is then opened to 0644.
    for (const char* name : {"/plain.txt", "/linked.txt", "/writable.txt"}) {
        ASSERT_EQ(::chown(Encoded(folder + name).constData(), NobodyId, NobodyId), 0);
        ASSERT_EQ(::chmod(Encoded(folder + name).constData(), 0444), 0);
    }
    ASSERT_EQ(::chmod(Encoded(folder + "/writable.txt").constData(), 0644), 0);

    // Turns the yes-or-no answer into a message, so it can be compared with what
    // FailureOfUnprivileged returns.
    const auto protectedFor = [](const QString& file) {
        return FailureOfUnprivileged([&] {
            if (IsWriteProtected(file))
                throw Exception("protected");
        });
    };
    EXPECT_EQ(protectedFor(folder + "/plain.txt"), "protected");
    EXPECT_EQ(protectedFor(folder + "/writable.txt"), "");
    // A file that does not exist is not reported as protected.
    EXPECT_EQ(protectedFor(folder + "/missing.txt"), "");
    EXPECT_TRUE(IsWriteProtected(folder + "/plain.txt"));  // even root is asked

    // Once the user has agreed: by rename and in place, the file stays read-only.
    for (const char* name : {"/plain.txt", "/linked.txt"}) {
        SCOPED_TRACE(name);
        const QString file = folder + name;
        EXPECT_EQ(FailureOfUnprivileged([&] { SaveFileSafely(file, "new\n", options); }), "");
        EXPECT_EQ(ReadBytes(file), QByteArray("new\n"));
        // Both saves keep the mode at 0444.
        EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
    }
    // The other name sees the new text, so linked.txt was written in place.
    EXPECT_EQ(ReadBytes(folder + "/second name"), QByteArray("new\n"));
}

TEST_F(SafeSaveTest, RefusesWhatTheUserMayNotWriteAndLeavesNoCopy)
{
    RequireRoot();
    options.asideFolder = NobodysFolder("nobody-aside");
    ASSERT_TRUE(QDir().mkdir(Path("locked")));
    // root.txt and its second name belong to root, in a folder of root's.
    WriteBytes(Path("locked/root.txt"), "root's\n");
    ASSERT_EQ(::link(Encoded(Path("locked/root.txt")).constData(),
                     Encoded(Path("locked/root link.txt")).constData()),
              0);
    // In place needs a place for the old content first.
    const QString folder = NobodysFolder("own");
    // doc.txt gets a second name, so its save must be in place, which needs the aside folder.
    WriteBytes(folder + "/doc.txt", "old\n");
    ASSERT_EQ(
        ::link(Encoded(folder + "/doc.txt").constData(), Encoded(folder + "/hard").constData()), 0);
    ASSERT_EQ(::chown(Encoded(folder + "/doc.txt").constData(), NobodyId, NobodyId), 0);

    // The first case fails on the file itself; the second points the aside folder into root's
    // folder, where the copy cannot be made.
    struct Case {
        QString file;
        QString aside;
        QString message;
    } cases[] = {
        {Path("locked/root.txt"), options.asideFolder,
         QStringLiteral("ファイル \"%1\" を保存できません: Permission denied")
             .arg(Path("locked/root.txt"))},
        {folder + "/doc.txt", Path("locked/aside"),
         QStringLiteral("ファイル \"%1\" を保存できません: 元の内容の控えを \"%2\" に作れません "
                        "(Permission denied)")
             .arg(folder + "/doc.txt", Path("locked/aside"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A copy of the options, so the fixture's aside folder stays as set for the final check.
        SaveOptions refused = options;
        refused.asideFolder = c.aside;
        const QByteArray before = ReadBytes(c.file);
        EXPECT_EQ(FailureOfUnprivileged([&] { SaveFileSafely(c.file, "new\n", refused); }),
                  c.message);
        // Neither refused save changed the file.
        EXPECT_EQ(ReadBytes(c.file), before);
    }
    // A refused save leaves no copy in the aside folder.
    EXPECT_TRUE(Entries(options.asideFolder).isEmpty());
}

// In a sticky folder anyone may write to, another user could swap a shared file for a link to
// one of the user's own files between open and save.
TEST_F(SafeSaveTest, LinksOfOtherUsersInStickyFoldersAreNotFollowed)
{
    RequireRoot();
    const QString home = NobodysFolder("home");
    WriteBytes(home + "/.bashrc", "nobody's settings\n");
    ASSERT_EQ(::chown(Encoded(home + "/.bashrc").constData(), NobodyId, NobodyId), 0);
    ASSERT_TRUE(QDir().mkdir(Path("tmp")));
    ASSERT_EQ(::chmod(Encoded(Path("tmp")).constData(), 01777), 0);
    // shared.txt is a link in the sticky folder owned by daemon, which is neither the folder's
    // owner, root, nor nobody.
    ASSERT_TRUE(QFile::link(home + "/.bashrc", Path("tmp/shared.txt")));
    ASSERT_EQ(::lchown(Encoded(Path("tmp/shared.txt")).constData(), DaemonId, DaemonId), 0);
    // own link.txt leads to the same file but belongs to nobody.
    ASSERT_TRUE(QFile::link(home + "/.bashrc", Path("tmp/own link.txt")));
    ASSERT_EQ(::lchown(Encoded(Path("tmp/own link.txt")).constData(), NobodyId, NobodyId), 0);

    EXPECT_EQ(
        FailureOfUnprivileged([&] { SaveFileSafely(Path("tmp/shared.txt"), "x\n", options); }),
        QStringLiteral("ファイル \"%1\" を保存できません: 共有フォルダーにある他のユーザーの"
                       "シンボリックリンク \"%1\" の先には書き込みません")
            .arg(Path("tmp/shared.txt")));
    // The refused save did not write through the link.
    EXPECT_EQ(ReadBytes(home + "/.bashrc"), QByteArray("nobody's settings\n"));
    // The user's own link there is followed, as the kernel would.
    EXPECT_EQ(FailureOfUnprivileged(
                  [&] { SaveFileSafely(Path("tmp/own link.txt"), "edited\n", options); }),
              "");
    EXPECT_EQ(ReadBytes(home + "/.bashrc"), QByteArray("edited\n"));
}

}  // namespace
