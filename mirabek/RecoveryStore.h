#pragma once

#include "platform/TextFile.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mirabek {

// The recovery folder: $XDG_STATE_HOME/Kestrino/Mirabek/recovery when that variable is an
// absolute path, else ~/.local/state/Kestrino/Mirabek/recovery. Other programs' files may lie
// there too (safety copies of saves in progress); only names this module gives are touched.
QString RecoveryFolder();

// What identifies a file's state on disk, to tell later whether someone changed it.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);

// Hands a text to the writer piece by piece, each line followed by its break. Called on the
// writer thread, so it reads a copy of the document that shares its storage rather than the
// document itself.
using TextPieces = std::function<void(const std::function<void(QStringView)>& piece)>;
// Lines joined by one break (an empty last line stands for a final line break).
TextPieces JoinedLines(std::vector<QString> lines, platform::LineBreak lineBreak);

// A document at one moment, as the editor holds it.
struct RecoverySnapshot {
    TextPieces text;
    QString fileName;  // empty for an untitled document
    platform::TextFileFormat format;
    FileStamp fileStamp;  // the file as the document last matched it
};

// What a recovery copy says about itself, read without its text.
struct RecoveryHeader {
    QString fileName;
    platform::TextFileFormat format;
    FileStamp fileStamp;
    QDateTime written;
    qint64 textLength = 0;  // UTF-16 units
};

// One document's recovery copy, kept by the program that edits it. Writes replace the copy
// atomically (temporary file, then rename), mode 0600. While a copy exists its writer holds a
// lock (flock) on a lock file beside it, which tells other programs it is alive; the lock goes
// with the process, so a crash leaves the copy unlocked for the next start to offer.
// Not thread-safe: one thread at a time (the writer thread) uses it.
class RecoveryCopy {
public:
    explicit RecoveryCopy(QString folder);
    ~RecoveryCopy();  // releases the lock and leaves the copy: only Remove deletes it
    RecoveryCopy(const RecoveryCopy&) = delete;
    RecoveryCopy& operator=(const RecoveryCopy&) = delete;

    // Writes or replaces the copy; throws platform::Exception with a message for the user when
    // it cannot (full disk, no folder), leaving any earlier copy as it was.
    void Write(const RecoverySnapshot& snapshot);
    // Deletes the copy and its lock; the next Write starts a new copy.
    void Remove();
    bool Exists() const { return lockFd_ >= 0; }
    QString Path() const;

private:
    friend class LeftCopy;
    void OpenLock();

    QString folder_;
    QString id_;
    int lockFd_ = -1;
};

// A copy whose writer is gone, claimed (its lock held) so that no other program offers or takes
// it while this one decides. Destroying it without Discard or Adopt leaves it for a later start.
class LeftCopy {
public:
    LeftCopy(LeftCopy&& other) noexcept;
    LeftCopy& operator=(LeftCopy&& other) noexcept;
    ~LeftCopy();

    const RecoveryHeader& Header() const { return header_; }
    QString Path() const;
    // The text as the document held it, its lines joined by their breaks. Throws
    // platform::Exception when the copy cannot be read or is incomplete.
    QString ReadText() const;
    // Deletes the copy and its lock.
    void Discard();
    // Hands the copy and its lock over to copy, which from now on writes and removes it.
    void AdoptInto(RecoveryCopy& copy);

private:
    friend std::vector<LeftCopy> ClaimLeftCopies(const QString& folder);
    LeftCopy(QString folder, QString id, int lockFd, RecoveryHeader header);
    void Release();

    QString folder_;
    QString id_;
    int lockFd_ = -1;
    RecoveryHeader header_;
};

// Claims every readable copy in the folder whose writer is gone, oldest first, and tidies away
// what crashed writers left half done (lock files without a copy, temporary files).
std::vector<LeftCopy> ClaimLeftCopies(const QString& folder);

// The copy's bytes, and back; for the store and its tests.
QByteArray EncodeRecoveryHeader(const RecoveryHeader& header);
std::optional<RecoveryHeader> DecodeRecoveryHeader(const QByteArray& bytes, qsizetype* headerSize);

}  // namespace mirabek
