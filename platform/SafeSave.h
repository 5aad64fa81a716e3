#pragma once

#include "platform/Exception.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct SaveOptions {
    // Where the old content is copied while a file is overwritten in place, so that a save
    // killed half-way leaves it to the user. Copies are named "inplace-XXXXXX-name". Without a
    // folder, a file that can only be overwritten in place is not saved.
    QString asideFolder;
    // The file the name led to when the document was read or last written. When the name now
    // leads to another file, the save throws FileReplacedError and writes nothing. Unset (or a
    // record of no file): whatever file the name leads to is written.
    std::optional<FileIdentity> expected;
};

// The name leads to another file than the one read: the caller may ask the user first.
class FileReplacedError : public Exception {
public:
    using Exception::Exception;
};

// Saves a document's bytes so that the file stays what it is:
// - by a temporary file renamed over the old one, where the new file can take the old one's
//   owner, group, mode and every extended attribute (which carry ACLs and security labels);
// - else in place: a file with several hard links, one of another owner or group, or one in a
//   folder that may not be written. The old content is first copied to the aside folder, then
//   the file is overwritten and flushed, then the copy removed; a failed write puts the old
//   content back.
// Symbolic links are written through, except a link that the kernel's protected_symlinks rule
// would not follow (in a sticky world-writable folder, owned neither by the user nor by the
// folder's owner). Throws platform::Exception naming the file and the reason; the file is then
// as it was. Returns the identity of the file written.
FileIdentity SaveFileSafely(const QString& fileName, const QByteArray& bytes,
                            const SaveOptions& options);

// Whether the user lacks write permission on the file the name leads to (for root: no write bit
// at all), so that saving should be confirmed first. False for a missing file.
bool IsWriteProtected(const QString& fileName);

}  // namespace platform
