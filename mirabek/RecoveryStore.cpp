/*
 * Keeps each document's recovery copy as a file in the recovery folder: a magic line, then "key:
 * value" lines up to an empty line, then the text as UTF-16 little-endian. RecoveryCopy picks a
 * random 16-hex-digit id, holds an flock on doc-<id>.lock while a copy exists, and replaces
 * doc-<id>.recovery by writing doc-<id>.recovery.tmp, syncing it and renaming it over. At a later
 * start ClaimLeftCopies locks every id whose lock is free, tidies half-done files, and returns the
 * readable copies as LeftCopy objects. A LeftCopy can read its text, delete itself, or hand copy
 * and lock to a RecoveryCopy.
 */
#include "mirabek/RecoveryStore.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirabek {
namespace {

// First bytes of every copy; DecodeRecoveryHeader rejects anything that does not start with them,
// and their closing newline is the one before the first field.
const QByteArray kMagic = QByteArrayLiteral("Mirabek recovery 1\n");
// Only this many leading bytes are read to decode a header, so a header whose empty line lies
// further on is treated as unreadable.
constexpr qsizetype kHeaderLimit = 64 * 1024;
// Bytes gathered before each write call; pieces are cut into parts of half this many UTF-16 units,
// so the buffer stays below twice this size.
constexpr qsizetype kWriteChunk = 4 * 1024 * 1024;

// The copy, its lock and its temporary file all start with doc-<id>, so ClaimLeftCopies finds the
// id from any one of them.
QString CopyName(const QString& id)
{
    return QStringLiteral("doc-") + id + QStringLiteral(".recovery");
}
QString LockName(const QString& id)
{
    return QStringLiteral("doc-") + id + QStringLiteral(".lock");
}
QString TempName(const QString& id)
{
    return CopyName(id) + QStringLiteral(".tmp");
}

// Path of a file in the folder in the encoding POSIX calls take.
QByteArray Native(const QString& folder, const QString& name)
{
    return QFile::encodeName(folder + QLatin1Char('/') + name);
}

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// what names the step or the folder; the message adds the system's own reason for errno.
[[noreturn]] void ThrowWriteError(const QString& what, int error)
{
    throw platform::Exception(
        QStringLiteral("復元用のコピーを保存できません (%1): %2").arg(what, SystemReason(error)));
}

// CrLf, and any value the switch does not name, come out as "\r\n".
QStringView BreakText(platform::LineBreak lineBreak)
{
    switch (lineBreak) {
    case platform::LineBreak::Lf:
        return u"\n";
    case platform::LineBreak::Cr:
        return u"\r";
    case platform::LineBreak::CrLf:
        break;
    }
    return u"\r\n";
}

// Name stored in the header's "break" field; BreakFromName reads it back.
QByteArray BreakName(platform::LineBreak lineBreak)
{
    switch (lineBreak) {
    case platform::LineBreak::Lf:
        return "lf";
    case platform::LineBreak::Cr:
        return "cr";
    case platform::LineBreak::CrLf:
        break;
    }
    return "crlf";
}

// nullopt for an unknown name, which makes the decoder treat the field as invalid.
std::optional<platform::LineBreak> BreakFromName(const QByteArray& name)
{
    if (name == "lf")
        return platform::LineBreak::Lf;
    if (name == "cr")
        return platform::LineBreak::Cr;
    if (name == "crlf")
        return platform::LineBreak::CrLf;
    return std::nullopt;
}

// Locks an open lock file without waiting; false when another open file holds it.
bool TryLock(int fd)
{
    // LOCK_NB makes flock fail at once when another descriptor holds the lock; only an interrupted
    // call is tried again, and errno is left for the caller (OpenLock reports it).
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

int OpenLockFile(const QByteArray& path)
{
    // Created with mode 0600 when missing; O_NOFOLLOW refuses a symbolic link at that name, and
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes.
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Claims the lock file at path: locked, and still the file of that name (not one another
// program removed between our open and our lock). -1 when it belongs to a live writer.
int ClaimLock(const QByteArray& path)
{
    // If another program unlinked the lock file after our open, fstat still shows the old inode
    // while stat fails or finds a newer file, so the claim is dropped rather than locking a file
    // nobody can find.
    const int fd = OpenLockFile(path);
    if (fd < 0)
        return -1;
    struct stat opened {};
    struct stat named {};
    if (!TryLock(fd) || ::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// write may take fewer bytes than asked, so it loops until size reaches zero; an interrupted call
// is retried and any other error throws with errno.
void WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowWriteError(QStringLiteral("書き込み"), errno);
        }
        data += written;
        size -= written;
    }
}

// The text as UTF-16 little-endian, written a chunk at a time; returns its length in units.
qint64 WriteText(int fd, const TextPieces& text)
{
    // The reserve leaves room for the usual buffer size, so appends rarely reallocate.
    QByteArray buffer;
    buffer.reserve(kWriteChunk + 64);
    qint64 length = 0;
    const auto append = [&](QStringView piece) {
        const qsizetype start = buffer.size();
        buffer.append(reinterpret_cast<const char*>(piece.utf16()), piece.size() * 2);
        // On a big-endian host the units just appended are swapped in place, so the file is byte
        // for byte the same on every host.
        if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            auto* units = reinterpret_cast<char16_t*>(buffer.data() + start);
            qToLittleEndian<char16_t>(units, piece.size(), units);
        }
        length += piece.size();
        if (buffer.size() >= kWriteChunk) {
            WriteAll(fd, buffer.constData(), buffer.size());
            buffer.clear();
        }
    };
    // Example: a piece of 5,000,000 units goes in parts of 2,097,152, 2,097,152 and 805,696 units.
    text([&](QStringView piece) {
        // Long pieces go in parts so the buffer stays small.
        for (qsizetype at = 0; at < piece.size(); at += kWriteChunk / 2)
            append(piece.mid(at, kWriteChunk / 2));
    });
    // Whatever stayed under the chunk size is written last; an empty buffer writes nothing.
    WriteAll(fd, buffer.constData(), buffer.size());
    return length;
}

// Creates the folder and its missing parents, for the user alone as the XDG rules ask (copies hold
// unsaved text). 0 or the system's error.
int MakeFolders(const QString& folder)
{
    // mkdir is tried at each '/' after the first character and at the end: "/home/u/.local" tries
    // "/home", "/home/u", then "/home/u/.local". EEXIST is fine, and folders that already exist
    // keep their mode.
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (::mkdir(path.left(at).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat info {};
    // The last step checks that the path is a folder, since EEXIST is also returned for a file of
    // that name.
    if (::stat(path.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// nullopt when the file cannot be opened or its header does not decode.
std::optional<RecoveryHeader> ReadHeaderOf(const QString& path, qsizetype* headerSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DecodeRecoveryHeader(file.read(kHeaderLimit), headerSize);
}

}  // namespace

TextPieces JoinedLines(std::vector<QString> lines, platform::LineBreak lineBreak)
{
    // The lines are moved into the closure, so the writer thread reads only that vector. A break
    // goes between lines only: ["a", "b", ""] with Lf gives "a", "\n", "b", "\n", "", that is
    // "a\nb\n".
    return [lines = std::move(lines), lineBreak](const std::function<void(QStringView)>& piece) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                piece(BreakText(lineBreak));
            piece(lines[i]);
        }
    };
}

QString RecoveryFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME is ignored, as the XDG rules ask.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/Kestrino/Mirabek/recovery"));
}

FileStamp StampOf(const QString& path)
{
    struct stat info {};
    // An empty path or a failed stat gives the default stamp with exists false, so an untitled
    // document and a missing file have equal stamps.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // modifiedNs is seconds times 10^9 plus the nanoseconds, so two writes in the same second
    // still differ.
    return FileStamp{.exists = true,
                     .device = static_cast<quint64>(info.st_dev),
                     .inode = static_cast<quint64>(info.st_ino),
                     .size = static_cast<qint64>(info.st_size),
                     .modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 +
                                   info.st_mtim.tv_nsec};
}

QByteArray EncodeRecoveryHeader(const RecoveryHeader& header)
{
    const FileStamp& stamp = header.fileStamp;
    QByteArray bytes = kMagic;
    // Percent encoding leaves only '/' and unreserved bytes as they are, so a newline, ':' or
    // space in a file name cannot break the line format.
    bytes += "file: " + QUrl::toPercentEncoding(header.fileName, "/") + '\n';
    bytes += "codepage: " + QByteArray::number(header.format.codePage) + '\n';
    bytes += "bom: " + QByteArray(header.format.byteOrderMark ? "1" : "0") + '\n';
    bytes += "break: " + BreakName(header.format.lineBreak) + '\n';
    bytes += "stamp: " + QByteArray::number(stamp.exists ? 1 : 0) + ' ' +
             QByteArray::number(stamp.device) + ' ' + QByteArray::number(stamp.inode) + ' ' +
             QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.modifiedNs) + '\n';
    bytes += "written: " + QByteArray::number(header.written.toMSecsSinceEpoch()) + '\n';
    // Of fixed width, so that it can be filled in once the text has been written.
    bytes += "length: " + QByteArray::number(header.textLength).rightJustified(20, '0') + '\n';
    // The empty line ends the header; DecodeRecoveryHeader looks for "\n\n".
    bytes += '\n';
    return bytes;
}

std::optional<RecoveryHeader> DecodeRecoveryHeader(const QByteArray& bytes, qsizetype* headerSize)
{
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    // end is where the first empty line begins; the fields are the lines between the magic and it.
    const qsizetype end = bytes.indexOf("\n\n", kMagic.size() - 1);
    if (end < 0)
        return std::nullopt;
    RecoveryHeader header;
    int seen = 0;
    bool ok = true;
    const QList<QByteArray> fields = bytes.mid(kMagic.size(), end - kMagic.size()).split('\n');
    for (const QByteArray& field : fields) {
        // A line without ": " rejects the whole header.
        const qsizetype colon = field.indexOf(": ");
        if (colon < 0)
            return std::nullopt;
        const QByteArray key = field.left(colon);
        const QByteArray value = field.mid(colon + 2);
        bool valid = true;
        if (key == "file") {
            header.fileName = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (key == "codepage") {
            header.format.codePage = value.toUInt(&valid);
        } else if (key == "bom") {
            valid = value == "0" || value == "1";
            header.format.byteOrderMark = value == "1";
        } else if (key == "break") {
            const auto lineBreak = BreakFromName(value);
            valid = lineBreak.has_value();
            header.format.lineBreak = lineBreak.value_or(platform::LineBreak::CrLf);
        } else if (key == "stamp") {
            const QList<QByteArray> parts = value.split(' ');
            valid = parts.size() == 5;
            if (valid) {
                bool each[5];
                header.fileStamp = FileStamp{.exists = parts[0].toInt(&each[0]) == 1,
                                             .device = parts[1].toULongLong(&each[1]),
                                             .inode = parts[2].toULongLong(&each[2]),
                                             .size = parts[3].toLongLong(&each[3]),
                                             .modifiedNs = parts[4].toLongLong(&each[4])};
                valid = std::all_of(std::begin(each), std::end(each), [](bool b) { return b; });
            }
        } else if (key == "written") {
            header.written = QDateTime::fromMSecsSinceEpoch(value.toLongLong(&valid));
        } else if (key == "length") {
            header.textLength = value.toLongLong(&valid);
            valid = valid && header.textLength >= 0;
        } else {
            // Unknown keys are not counted in seen.
            continue;  // a field of a later version
        }
        ok = ok && valid;
        ++seen;
    }
    // Each known field must parse, and at least seven known fields must have been seen, the number
    // EncodeRecoveryHeader writes.
    if (!ok || seen < 7)
        return std::nullopt;
    // The final line break is a matter of the text: an empty last line.
    header.format.finalLineBreak = false;
    if (headerSize)
        *headerSize = end + 2;
    return header;
}

// No file is touched until the first Write.
RecoveryCopy::RecoveryCopy(QString folder) : folder_(std::move(folder))
{}

RecoveryCopy::~RecoveryCopy()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString RecoveryCopy::Path() const
{
    // Empty while no copy is held, since Remove clears the id.
    return id_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + CopyName(id_);
}

void RecoveryCopy::OpenLock()
{
    // Folders are made first so the lock file can be created in them.
    if (const int error = MakeFolders(folder_))
        ThrowWriteError(folder_, error);
    // A lock file of a fresh name is ours at once, unless a program tidying the folder opened it
    // in the moment between; then another name.
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A random 64-bit number in hex, padded to 16 digits, the form ClaimLeftCopies' pattern
        // expects.
        const QString id =
            QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
        const int fd = OpenLockFile(Native(folder_, LockName(id)));
        // Failing to open at all is not retried; only a lock held by someone else leads to another
        // name.
        if (fd < 0)
            ThrowWriteError(folder_, errno);
        if (TryLock(fd)) {
            id_ = id;
            lockFd_ = fd;
            return;
        }
        error = errno;
        ::close(fd);
    }
    // After three held locks the last lock error is reported.
    ThrowWriteError(folder_, error);
}

void RecoveryCopy::Write(const RecoverySnapshot& snapshot)
{
    // The lock is taken before anything is written, so every copy on disk has its writer's lock
    // beside it.
    if (lockFd_ < 0)
        OpenLock();
    // textLength starts at 0 for the placeholder header; the real count is known only after the
    // text.
    RecoveryHeader header{.fileName = snapshot.fileName,
                          .format = snapshot.format,
                          .fileStamp = snapshot.fileStamp,
                          .written = QDateTime::currentDateTime(),
                          .textLength = 0};
    // The temporary file lies in the same folder as the copy, so the rename replaces it in one
    // step.
    const QByteArray temp = Native(folder_, TempName(id_));
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        ThrowWriteError(folder_, errno);
    try {
        ::fchmod(fd, 0600);
        const QByteArray placeholder = EncodeRecoveryHeader(header);
        WriteAll(fd, placeholder.constData(), placeholder.size());
        header.textLength = WriteText(fd, snapshot.text);
        const QByteArray head = EncodeRecoveryHeader(header);
        // Only textLength differs from the placeholder, and that field has a fixed width, so the
        // new header has the same size and overwrites it exactly.
        if (::pwrite(fd, head.constData(), static_cast<size_t>(head.size()), 0) != head.size())
            ThrowWriteError(QStringLiteral("書き込み"), errno);
        // On disk before it replaces the last good copy: a power cut must not leave an empty one.
        if (::fdatasync(fd) != 0)
            ThrowWriteError(QStringLiteral("書き込み"), errno);
        if (::close(fd) != 0)
            ThrowWriteError(QStringLiteral("書き込み"), errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    // rename replaces the earlier copy in one step, so a reader sees either the old copy or the
    // new one.
    if (::rename(temp.constData(), Native(folder_, CopyName(id_)).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        ThrowWriteError(folder_, error);
    }
}

void RecoveryCopy::Remove()
{
    // Without a lock there is no copy of ours to delete.
    if (lockFd_ < 0)
        return;
    // The copy goes before its lock, so nobody ever finds a copy that looks abandoned.
    ::unlink(Native(folder_, CopyName(id_)).constData());
    ::unlink(Native(folder_, TempName(id_)).constData());
    ::unlink(Native(folder_, LockName(id_)).constData());
    ::close(lockFd_);
    // With the id cleared, the next Write's OpenLock chooses a fresh id.
    lockFd_ = -1;
    id_.clear();
}

// Made only by ClaimLeftCopies, with a descriptor it has already locked.
LeftCopy::LeftCopy(QString folder, QString id, int lockFd, RecoveryHeader header)
    : folder_(std::move(folder)), id_(std::move(id)), lockFd_(lockFd), header_(std::move(header))
{}

LeftCopy::LeftCopy(LeftCopy&& other) noexcept
    : folder_(std::move(other.folder_)), id_(std::move(other.id_)),
      lockFd_(std::exchange(other.lockFd_, -1)), header_(std::move(other.header_))
{}

LeftCopy& LeftCopy::operator=(LeftCopy&& other) noexcept
{
    if (this != &other) {
        // Its own lock is given up first; the copy it held stays on disk for a later start.
        Release();
        folder_ = std::move(other.folder_);
        id_ = std::move(other.id_);
        lockFd_ = std::exchange(other.lockFd_, -1);
        header_ = std::move(other.header_);
    }
    return *this;
}

LeftCopy::~LeftCopy()
{
    Release();
}

void LeftCopy::Release()
{
    // Closing the descriptor drops the flock; the files stay where they are.
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

QString LeftCopy::Path() const
{
    return folder_ + QLatin1Char('/') + CopyName(id_);
}

QString LeftCopy::ReadText() const
{
    const QString path = Path();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(
            QStringLiteral("復元用のコピー %1 を読み込めません: %2").arg(path, file.errorString()));
    qsizetype headerSize = 0;
    const std::optional<RecoveryHeader> header =
        DecodeRecoveryHeader(file.read(kHeaderLimit), &headerSize);
    // The text must fill the rest of the file exactly: textLength 10 needs 20 bytes after the
    // header, so a longer or shorter file counts as damaged.
    const qint64 bytes = header ? header->textLength * 2 : -1;
    if (!header || file.size() - headerSize != bytes || bytes > file.size())
        throw platform::Exception(QStringLiteral("復元用のコピー %1 は壊れています").arg(path));
    // The bytes are read straight into a string of textLength units.
    QString text(static_cast<qsizetype>(header->textLength), Qt::Uninitialized);
    file.seek(headerSize);
    if (file.read(reinterpret_cast<char*>(text.data()), bytes) != bytes)
        throw platform::Exception(
            QStringLiteral("復元用のコピー %1 を読み込めません: %2").arg(path, file.errorString()));
    // Stored little-endian, so a big-endian host swaps the units back.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        auto* units = reinterpret_cast<char16_t*>(text.data());
        qFromLittleEndian<char16_t>(units, text.size(), units);
    }
    return text;
}

void LeftCopy::Discard()
{
    if (lockFd_ < 0)
        return;
    ::unlink(Native(folder_, CopyName(id_)).constData());
    ::unlink(Native(folder_, LockName(id_)).constData());
    Release();
}

void LeftCopy::AdoptInto(RecoveryCopy& copy)
{
    // Whatever copy the target held is deleted first, then it takes this folder, id and lock; this
    // object is left with -1, so its destructor and Discard do nothing.
    copy.Remove();
    copy.folder_ = folder_;
    copy.id_ = id_;
    copy.lockFd_ = std::exchange(lockFd_, -1);
}

std::vector<LeftCopy> ClaimLeftCopies(const QString& folder)
{
    static const QRegularExpression ownName(
        QStringLiteral("^doc-([0-9a-f]{16})\\.(recovery|lock|recovery\\.tmp)$"));
    // Hidden and system entries are listed too, so no file of ours is missed.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList ids;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ownName.match(name);
        // Each id is collected once from any of its file names, so a lone lock or temporary file
        // is tidied as well.
        if (match.hasMatch() && !ids.contains(match.captured(1)))
            ids.append(match.captured(1));
    }
    std::vector<LeftCopy> claimed;
    for (const QString& id : ids) {
        const int fd = ClaimLock(Native(folder, LockName(id)));
        if (fd < 0)
            continue;  // its writer is alive, or another program is deciding about it
        // A save killed half way: the copy before it is the good one.
        ::unlink(Native(folder, TempName(id)).constData());
        const QString path = folder + QLatin1Char('/') + CopyName(id);
        if (!QFile::exists(path)) {
            ::unlink(Native(folder, LockName(id)).constData());
            ::close(fd);
            continue;
        }
        std::optional<RecoveryHeader> header = ReadHeaderOf(path, nullptr);
        if (!header) {
            // Not readable as a copy: left alone for a person to look at.
            ::close(fd);
            continue;
        }
        claimed.push_back(LeftCopy(folder, id, fd, std::move(*header)));
    }
    // Oldest written first.
    std::sort(claimed.begin(), claimed.end(), [](const LeftCopy& a, const LeftCopy& b) {
        return a.Header().written < b.Header().written;
    });
    return claimed;
}

}  // namespace mirabek
