#pragma once

#include "platform/ClipboardReader.h"
#include "platform/ClipboardWriter.h"

namespace platform {

// Qt's own clipboard. On X11 it serves a written text without a focused window; on a Wayland
// platform it reads and writes only while one of the program's windows has the focus.
class QtClipboardReader : public ClipboardReader {
public:
    ClipboardText ReadText() override;
};

class QtClipboardWriter : public ClipboardWriter {
public:
    void WriteText(const QString& text) override;
    bool OwnsText() const override;
};

}  // namespace platform
