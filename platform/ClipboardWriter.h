#pragma once

#include <QString>

namespace platform {

// Puts a text on the clipboard in place of everything on it, and serves it to other programs.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    // Throws platform::Exception when the clipboard cannot be taken; it is then left as it was.
    virtual void WriteText(const QString& text) = 0;
    // True while the text last written is still the clipboard's: no other program took it since.
    virtual bool OwnsText() const = 0;
};

}  // namespace platform
