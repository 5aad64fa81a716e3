#include "platform/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// The digest is taken in blocks of this size, each seeded with the digest so far, so that a
// file read block by block and the same bytes in memory give the same value.
constexpr qsizetype DigestBlockSize = 1 << 20;

// How close to the moment of capture file times must lie to be racy: well above the time
// stamp granularity of the common file systems (a clock tick; two seconds on FAT).
constexpr qint64 RacyMarginNs = 3'000'000'000;

constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;

constexpr quint64 RotateLeft(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

quint64 Load64(const char* data)
{
    quint64 value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Four independent multiply-rotate lanes over 8-byte words, so the processor can run them side
// by side; the tail word by word, then byte by byte, then a final mix over all bits.
quint64 DigestBlock(const char* data, qsizetype size, quint64 seed)
{
    quint64 lanes[4] = {seed + Prime1 + Prime2, seed + Prime2, seed, seed - Prime1};
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] =
                RotateLeft(lanes[lane] + Load64(data + i + 8 * lane) * Prime2, 31) * Prime1;
    }
    quint64 digest = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
                     RotateLeft(lanes[3], 18);
    for (; i + 8 <= size; i += 8)
        digest = RotateLeft(digest ^ (Load64(data + i) * Prime2), 27) * Prime1 + Prime3;
    for (; i < size; ++i)
        digest = RotateLeft(digest ^ (static_cast<unsigned char>(data[i]) * Prime3), 11) * Prime1;
    digest ^= static_cast<quint64>(size);
    digest ^= digest >> 33;
    digest *= Prime2;
    digest ^= digest >> 29;
    digest *= Prime3;
    digest ^= digest >> 32;
    return digest;
}

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

qint64 NowNs()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

FileIdentity IdentityOfStat(const struct stat& info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = Nanoseconds(info.st_mtim);
    identity.changedNs = Nanoseconds(info.st_ctim);
    identity.racy = NowNs() - std::max(identity.modifiedNs, identity.changedNs) < RacyMarginNs;
    return identity;
}

bool SameStat(const FileIdentity& a, const FileIdentity& b)
{
    return a.SameFile(b) && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.changedNs == b.changedNs;
}

// Reads the open file to its end; false when a read fails.
bool DigestOfOpenFile(int fd, quint64* digest)
{
    std::vector<char> block(static_cast<size_t>(DigestBlockSize));
    quint64 value = 0;
    for (;;) {
        // A whole block each time (short reads are joined), as the in-memory digest cuts them.
        qsizetype filled = 0;
        while (filled < DigestBlockSize) {
            const ssize_t got = ::read(fd, block.data() + filled, size_t(DigestBlockSize - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            filled += got;
        }
        if (filled > 0)
            value = DigestBlock(block.data(), filled, value);
        if (filled < DigestBlockSize)
            break;
    }
    *digest = value;
    return true;
}

}  // namespace

quint64 ContentDigest(QByteArrayView bytes)
{
    quint64 value = 0;
    for (qsizetype offset = 0; offset < bytes.size(); offset += DigestBlockSize)
        value = DigestBlock(bytes.data() + offset, std::min(DigestBlockSize, bytes.size() - offset),
                            value);
    return value;
}

FileIdentity CaptureFileIdentity(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Never blocks on a FIFO, and the times come from the very file the digest reads.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0) {
        if (::stat(path.constData(), &info) != 0)
            return {};
        return IdentityOfStat(info);  // there, but not readable: the times must do
    }
    FileIdentity identity;
    if (::fstat(fd, &info) == 0) {
        identity = IdentityOfStat(info);
        if (S_ISREG(info.st_mode))
            identity.hasDigest = DigestOfOpenFile(fd, &identity.digest);
    }
    ::close(fd);
    return identity;
}

FileIdentity IdentityOfWritten(int fd, QByteArrayView bytes)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return {};
    FileIdentity identity = IdentityOfStat(info);
    identity.hasDigest = true;
    identity.digest = ContentDigest(bytes);
    return identity;
}

FileCheck CheckFileIdentity(const FileIdentity& recorded, const QString& fileName)
{
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0) {
        // A folder on the way that cannot be searched says nothing about the file.
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
            return {FileChange::None, recorded};
        return {recorded.exists ? FileChange::Deleted : FileChange::None, {}};
    }
    FileIdentity now = IdentityOfStat(info);
    if (!recorded.exists)
        return {FileChange::Replaced, CaptureFileIdentity(fileName)};
    if (SameStat(recorded, now) && (!recorded.racy || !recorded.hasDigest)) {
        // Still the same; once the times are old enough, equal times prove it without a read.
        FileIdentity kept = recorded;
        kept.racy = recorded.racy && now.racy;
        return {FileChange::None, kept};
    }
    now = CaptureFileIdentity(fileName);
    if (!now.exists)
        return {FileChange::Deleted, now};
    const bool sameContent =
        recorded.hasDigest && now.hasDigest
            ? recorded.size == now.size && recorded.digest == now.digest
            // Unreadable now: a change of inode, size or modification time is taken as a change.
            : recorded.SameFile(now) && recorded.size == now.size &&
                  recorded.modifiedNs == now.modifiedNs;
    if (sameContent)
        return {FileChange::None, now};
    return {recorded.SameFile(now) ? FileChange::Modified : FileChange::Replaced, now};
}

}  // namespace platform
