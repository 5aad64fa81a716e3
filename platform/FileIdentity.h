#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace platform {

// What a file was when a program last read or wrote it, to tell later whether another program
// has changed it since. Device and inode say which file the name led to; size and times say
// whether it was written; the digest of the content settles what the times cannot: a file
// rewritten within the same time stamp, or touched without a change of content.
struct FileIdentity {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // since the epoch
    qint64 changedNs = 0;   // inode change time: moves on every write, and cannot be set back
    bool hasDigest = false;
    quint64 digest = 0;
    // The times were so close to the moment of capture that a write in the same time stamp
    // could follow unseen: equal times then prove nothing and the digest decides.
    bool racy = false;

    bool SameFile(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// A digest of content, the same from run to run and machine to machine, fast enough to take
// over a large file on every open (several GB/s).
quint64 ContentDigest(QByteArrayView bytes);

// The file the name leads to now (symbolic links followed), with the digest of its content.
// A name that leads nowhere gives exists == false; a file that cannot be read gives its times
// without a digest.
FileIdentity CaptureFileIdentity(const QString& fileName);

// The identity of bytes just written to the open file descriptor.
FileIdentity IdentityOfWritten(int fd, QByteArrayView bytes);

enum class FileChange {
    None,      // the same content at the name as recorded (times or inode may differ)
    Modified,  // the same file, written with other content
    Replaced,  // another file with other content stands at the name (renamed over, or new)
    Deleted,   // nothing at the name any more (deleted or renamed away)
};

struct FileCheck {
    FileChange change = FileChange::None;
    // The name's file now; when change is None it may stand in for the recorded identity.
    FileIdentity current;
};

// Compares the recorded identity with what the name leads to now. Reads the file only when the
// times or the inode differ, or the record was racy; otherwise one stat.
FileCheck CheckFileIdentity(const FileIdentity& recorded, const QString& fileName);

}  // namespace platform
