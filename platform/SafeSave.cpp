#include "platform/SafeSave.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void ThrowWriteError(const QString& fileName, const QString& reason)
{
    throw Exception(QStringLiteral("ファイル \"%1\" を保存できません: %2").arg(fileName, reason));
}

// The kernel's protected_symlinks rule, applied whatever the system's setting: in a sticky
// folder that anyone may write to (such as /tmp), a link is followed only when it belongs to
// the user or to the folder's owner. Another user could otherwise swap a shared file for a
// link to one of the user's own files between open and save.
bool LinkIsUntrusted(const QByteArray& link, const struct stat& linkInfo)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(link)).absolutePath());
    struct stat folderInfo;
    if (::stat(folder.constData(), &folderInfo) != 0)
        return false;
    const bool sharedSticky = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    return sharedSticky && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid;
}

// The file that a write to fileName must replace: symbolic links are followed (also a
// dangling one, whose target is then created) so that the link itself stays a link.
QString ResolveLinks(const QString& fileName)
{
    constexpr int MaxLinks = 40;  // the kernel's own limit for one path
    QString path = fileName;
    for (int i = 0; i < MaxLinks; ++i) {
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info;
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        if (LinkIsUntrusted(encoded, info))
            ThrowWriteError(fileName,
                            QStringLiteral("共有フォルダーにある他のユーザーのシンボリックリンク "
                                           "\"%1\" の先には書き込みません")
                                .arg(path));
        path = QFileInfo(path).symLinkTarget();
    }
    ThrowWriteError(fileName, SystemReason(ELOOP));
}

// New files get the permissions any program would give them: rw for all, less the umask.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary file a save writes before renaming it over the target: in the target's
// folder (a rename cannot cross file systems), hidden, and named after the target as
// ".name.XXXXXX.tmp" so that no file dialog lists it and no pattern for the target's kind
// of file ("*.txt", "*.ini") matches it. A save that is killed before its rename leaves
// this file behind; a later save of the same target removes such leftovers (see
// RemoveStaleTemporaries). The name is cut short where the whole would exceed the
// system's limit for one name.
constexpr char TemporarySuffix[] = ".tmp";
constexpr int SuffixSize = sizeof(TemporarySuffix) - 1;
constexpr qsizetype RandomPartSize = 6;  // mkstemp's "XXXXXX"
constexpr qsizetype TemporaryTailSize = 1 + RandomPartSize + SuffixSize;

struct TemporaryName {
    QByteArray folder;  // with its trailing slash, or empty for the current folder
    QByteArray prefix;  // "." and the target's name, shortened when needed
};

TemporaryName TemporaryNameFor(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    TemporaryName name{target.left(slash + 1), '.' + target.mid(slash + 1)};
    const qsizetype limit = NAME_MAX - TemporaryTailSize;
    if (name.prefix.size() > limit) {
        qsizetype cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(name.prefix[cut]) & 0xC0) == 0x80)
            --cut;  // whole UTF-8 characters
        name.prefix.truncate(cut);
    }
    return name;
}

// Whether a folder entry is one of our temporaries for the target: the prefix, six
// characters of mkstemp's alphabet, ".tmp".
bool IsTemporaryOf(const char* entry, const TemporaryName& name)
{
    const qsizetype size = static_cast<qsizetype>(std::strlen(entry));
    if (size != name.prefix.size() + TemporaryTailSize ||
        !QByteArrayView(entry).startsWith(name.prefix))
        return false;
    const char* tail = entry + name.prefix.size();
    if (tail[0] != '.' || std::strcmp(tail + 1 + RandomPartSize, TemporarySuffix) != 0)
        return false;
    return std::all_of(tail + 1, tail + 1 + RandomPartSize, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Removes what killed saves of the target left behind. A temporary belongs to a save in
// progress while that save holds its lock (the lock goes with the process); one written to
// within the last minutes is left alone too, since a save takes the lock only after
// creating its file and gives it up when it closes the file after the rename.
// Files of other users are not ours to remove.
void RemoveStaleTemporaries(const TemporaryName& name)
{
    constexpr time_t StaleSeconds = 10 * 60;
    const QByteArray folderPath = name.folder.isEmpty() ? QByteArray(".") : name.folder;
    DIR* folder = ::opendir(folderPath.constData());
    if (folder == nullptr)
        return;
    const int folderFd = ::dirfd(folder);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, name))
            continue;
        const int fd =
            ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                           info.st_uid == ::geteuid() && now - info.st_mtime > StaleSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Writes all of bytes from the file's start, or returns the errno of the write that failed.
int WriteAllFromStart(int fd, const QByteArray& bytes)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// The names of a file's extended attributes; false when they cannot be listed. A file system
// without extended attributes has none.
bool AttributeNames(const std::function<ssize_t(char*, size_t)>& list,
                    std::vector<QByteArray>* names)
{
    names->clear();
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray buffer(size, '\0');
        const ssize_t got = list(buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == ERANGE)
            continue;  // one was added meanwhile
        if (got < 0)
            return false;
        for (const QByteArray& name : buffer.left(got).split('\0'))
            if (!name.isEmpty())
                names->push_back(name);
        return true;
    }
}

// Gives the new file (open as fd) every extended attribute of the old one and no other, so
// that ACLs and security labels carry over and none the folder passed on are added. False
// when one cannot be set or removed.
bool CopyExtendedAttributes(const QByteArray& from, int fd)
{
    std::vector<QByteArray> oldNames;
    std::vector<QByteArray> newNames;
    if (!AttributeNames(
            [&](char* list, size_t size) { return ::llistxattr(from.constData(), list, size); },
            &oldNames) ||
        !AttributeNames([&](char* list, size_t size) { return ::flistxattr(fd, list, size); },
                        &newNames))
        return false;
    for (const QByteArray& name : oldNames) {
        const ssize_t size = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(size, '\0');
        const ssize_t got =
            ::lgetxattr(from.constData(), name.constData(), value.data(), size_t(size));
        if (got < 0 || ::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    for (const QByteArray& name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    return true;
}

// Owns the temporary file until it has been renamed into place, and holds its lock so that
// no other save takes it for a leftover.
class TemporaryFile {
public:
    TemporaryFile(const QString& fileName, const TemporaryName& name) : fileName_(fileName)
    {
        path_ = name.folder + name.prefix + '.' + QByteArray(RandomPartSize, 'X') + TemporarySuffix;
        fd_ = ::mkostemps(path_.data(), SuffixSize, O_CLOEXEC);
        if (fd_ < 0) {
            createError_ = errno;
            return;
        }
        ::flock(fd_,
                LOCK_EX | LOCK_NB);  // where the file system has no locks, the age check remains
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_ && createError_ == 0)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0, or the errno of a failed creation.
    int CreateError() const { return createError_; }

    void Write(const QByteArray& bytes)
    {
        if (const int error = WriteAllFromStart(fd_, bytes))
            Fail(error);
    }

    // Makes the new file what the old one is: owner, group, mode and extended attributes.
    // False where that is not allowed (another owner, a group the user is not in, an attribute
    // only the system may set); other failures throw.
    bool TakeIdentityOf(const QByteArray& target, const struct stat& old)
    {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM)
                Fail(errno);
            if (::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
                Fail(errno);
        }
        // After the owner: a change of owner clears the set-user and set-group bits.
        if (::fchmod(fd_, old.st_mode & 07777) != 0)
            Fail(errno);
        if (!CopyExtendedAttributes(target, fd_))
            return false;
        struct stat now;
        if (::fstat(fd_, &now) != 0)
            Fail(errno);
        return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
               (now.st_mode & 07777) == (old.st_mode & 07777);
    }

    void TakeNewFileMode()
    {
        if (::fchmod(fd_, NewFileMode()) != 0)
            Fail(errno);
    }

    // Flushed to disk before the rename, so a crash leaves either the old or the new file.
    // The file stays open (and locked) until this object goes.
    void CommitAs(const QByteArray& target)
    {
        if (::fsync(fd_) != 0)
            Fail(errno);
        if (::rename(path_.constData(), target.constData()) != 0)
            Fail(errno);
        renamed_ = true;
    }

    int Descriptor() const { return fd_; }

private:
    [[noreturn]] void Fail(int error) { ThrowWriteError(fileName_, SystemReason(error)); }

    QString fileName_;
    QByteArray path_;
    int fd_ = -1;
    int createError_ = 0;
    bool renamed_ = false;
};

// Makes a rename or removal in the folder durable.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray FolderOf(const QByteArray& path)
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Makes the folder and those above it that are missing, for the user alone; 0 or the errno.
int MakeFolders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            return 0;
    }
}

// The old content of a file being overwritten in place, kept in the aside folder as
// "inplace-XXXXXX-name" (the user's only copy should the save be killed) until the new content
// is on disk.
class AsideCopy {
public:
    AsideCopy(const QString& fileName, const QString& folder, const QByteArray& target,
              const QByteArray& oldBytes)
    {
        const auto fail = [&](int error) {
            ThrowWriteError(fileName, QStringLiteral("元の内容の控えを \"%1\" に作れません (%2)")
                                          .arg(folder, SystemReason(error)));
        };
        if (folder.isEmpty())
            fail(ENOENT);
        const QByteArray folderPath = QFile::encodeName(folder);
        if (const int error = MakeFolders(folderPath))
            fail(error);
        QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        const qsizetype limit = NAME_MAX - qsizetype(sizeof "inplace-XXXXXX-" - 1);
        if (name.size() > limit) {
            qsizetype cut = limit;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                --cut;  // whole UTF-8 characters
            name.truncate(cut);
        }
        // Written as a file without a name, which is given its name only once it is whole and
        // on disk: a kill meanwhile leaves nothing that could be taken for the old content.
        const int unnamed = ::open(folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        const int fd = unnamed >= 0 ? unnamed : CreateNamed(folderPath, name);
        if (fd < 0)
            fail(errno);
        const FileDescriptor copy(fd);
        int error = WriteAllFromStart(fd, oldBytes);
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        if (error == 0 && unnamed >= 0)
            error = GiveName(fd, folderPath, name);
        if (error != 0) {
            if (unnamed < 0)
                ::unlink(path_.constData());
            fail(error);
        }
        SyncFolder(folderPath);
    }

    void Remove() { ::unlink(path_.constData()); }
    QString Path() const { return QFile::decodeName(path_); }

private:
    static QByteArray RandomPart()
    {
        static const char Alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray part(6, '\0');
        for (char& c : part)
            c = Alphabet[QRandomGenerator::global()->bounded(int(sizeof Alphabet - 1))];
        return part;
    }

    // Links the unnamed file into the folder under a name no other file has; 0 or the errno.
    int GiveName(int fd, const QByteArray& folder, const QByteArray& name)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (;;) {
            path_ = folder + "/inplace-" + RandomPart() + '-' + name;
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path_.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != EEXIST)
                return errno;
        }
    }

    // Where the file system has no unnamed files: named from the start.
    int CreateNamed(const QByteArray& folder, const QByteArray& name)
    {
        path_ = folder + "/inplace-XXXXXX-" + name;
        return ::mkostemps(path_.data(), int(name.size() + 1), O_CLOEXEC);
    }

    QByteArray path_;
};

// Reads the whole open file from its start.
int ReadAll(int fd, QByteArray* bytes)
{
    bytes->clear();
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        bytes->append(buffer, got);
        offset += got;
    }
}

// Overwrites the file itself, keeping its inode and so its links, owner and attributes.
FileIdentity OverwriteInPlace(const QString& fileName, const QByteArray& target,
                              const struct stat& old, const QByteArray& bytes,
                              const QString& asideFolder)
{
    const auto fail = [&](int error) { ThrowWriteError(fileName, SystemReason(error)); };
    constexpr int Flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(target.constData(), Flags);
    if (fd < 0 && errno == EACCES && old.st_uid == ::geteuid() && !(old.st_mode & S_IWUSR)) {
        // The user's own read-only file, which the user has agreed to overwrite: writable just
        // long enough to open it.
        if (::chmod(target.constData(), (old.st_mode & 07777) | S_IWUSR) == 0) {
            fd = ::open(target.constData(), Flags);
            const int openError = errno;
            ::chmod(target.constData(), old.st_mode & 07777);
            errno = openError;
        }
    }
    if (fd < 0)
        fail(errno);
    const FileDescriptor file(fd);
    struct stat now;
    if (::fstat(fd, &now) != 0)
        fail(errno);
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino || !S_ISREG(now.st_mode))
        ThrowWriteError(fileName, QStringLiteral("保存の途中で別のファイルに置き換えられました"));

    QByteArray oldBytes;
    if (const int error = ReadAll(fd, &oldBytes))
        fail(error);
    AsideCopy aside(fileName, asideFolder, target, oldBytes);

    // Space is claimed before the first byte changes, where the file system can: a full disk
    // then fails the save with the file untouched.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, std::max<off_t>(bytes.size(), 1)) != 0 &&
        errno == ENOSPC) {
        aside.Remove();
        fail(ENOSPC);
    }
    int error = WriteAllFromStart(fd, bytes);
    if (error == 0 && ::ftruncate(fd, bytes.size()) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        // The old content goes back where it was; only if that fails too does the copy stay.
        const bool restored = WriteAllFromStart(fd, oldBytes) == 0 &&
                              ::ftruncate(fd, oldBytes.size()) == 0 && ::fsync(fd) == 0;
        if (restored) {
            aside.Remove();
            fail(error);
        }
        ThrowWriteError(fileName, QStringLiteral("%1\n元の内容は \"%2\" に残してあります。")
                                      .arg(SystemReason(error), aside.Path()));
    }
    const FileIdentity identity = IdentityOfWritten(fd, bytes);
    aside.Remove();
    return identity;
}

}  // namespace

FileIdentity SaveFileSafely(const QString& fileName, const QByteArray& bytes,
                            const SaveOptions& options)
{
    if (fileName.isEmpty())
        ThrowWriteError(fileName, SystemReason(ENOENT));
    const QByteArray target = QFile::encodeName(ResolveLinks(fileName));
    struct stat old;
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            ThrowWriteError(fileName, SystemReason(EISDIR));
        if (!S_ISREG(old.st_mode))
            ThrowWriteError(fileName, QStringLiteral("通常のファイルではありません"));
        const FileIdentity* expected = options.expected ? &*options.expected : nullptr;
        if (expected != nullptr && expected->exists &&
            (old.st_dev != expected->device || old.st_ino != expected->inode))
            throw FileReplacedError(
                QStringLiteral("ファイル \"%1\" は開いた後で別のファイルに置き換えられたため、"
                               "保存しませんでした。")
                    .arg(fileName));
        // Replacing the file would split its links.
        if (old.st_nlink > 1)
            return OverwriteInPlace(fileName, target, old, bytes, options.asideFolder);
    }

    // By rename where the new file can be all the old one was; else in place.
    const TemporaryName temporaryName = TemporaryNameFor(target);
    const auto byRename = [&]() -> std::optional<FileIdentity> {
        TemporaryFile temporary(fileName, temporaryName);
        if (const int error = temporary.CreateError()) {
            // A folder the user may not write to, holding a file the user may.
            if (exists && (error == EACCES || error == EPERM))
                return std::nullopt;
            ThrowWriteError(fileName, SystemReason(error));
        }
        temporary.Write(bytes);
        if (!exists)
            temporary.TakeNewFileMode();
        else if (!temporary.TakeIdentityOf(target, old))
            return std::nullopt;
        temporary.CommitAs(target);
        SyncFolder(FolderOf(target));
        return IdentityOfWritten(temporary.Descriptor(), bytes);
    };
    const std::optional<FileIdentity> renamed = byRename();
    if (!renamed)
        return OverwriteInPlace(fileName, target, old, bytes, options.asideFolder);
    RemoveStaleTemporaries(temporaryName);
    return *renamed;
}

bool IsWriteProtected(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return false;
    if (::geteuid() == 0)
        return (info.st_mode & 0222) == 0;  // root may write anything; a file no one may write
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    if (fileName.isEmpty())
        ThrowWriteError(fileName, SystemReason(ENOENT));
    const QByteArray target = QFile::encodeName(ResolveLinks(fileName));
    const TemporaryName temporaryName = TemporaryNameFor(target);
    TemporaryFile temporary(fileName, temporaryName);
    if (const int error = temporary.CreateError())
        ThrowWriteError(fileName, SystemReason(error));
    temporary.Write(bytes);
    // A settings file is ours: what cannot be kept of the old one is given up.
    struct stat old;
    if (::stat(target.constData(), &old) == 0)
        temporary.TakeIdentityOf(target, old);
    else
        temporary.TakeNewFileMode();
    temporary.CommitAs(target);
    SyncFolder(FolderOf(target));
    RemoveStaleTemporaries(temporaryName);
}

}  // namespace platform
