#pragma once

#include <QString>

namespace platform {

// What one read of the clipboard's text gave. A failed read is never mistaken for an empty text.
struct ClipboardText {
    enum class Outcome {
        Text,            // text was delivered, possibly empty
        NoText,          // nobody owns the clipboard, or its owner offers no text
        Refused,         // the owner declined to hand the text over
        NoAnswer,        // the owner did not answer in time
        OwnerGone,       // the owner went away before the text arrived
        ConnectionLost,  // the connection to the display broke
        NotUtf8,         // the text was said to be UTF-8 but is not
    };

    Outcome outcome = Outcome::NoText;
    QString text;  // only for Text

    // Refused, no answer, owner gone, connection lost or undecodable: the clipboard's content is
    // unknown.
    bool Failed() const;
    // "クリップボード (reason) を開けません" for a failed read; empty otherwise.
    QString ErrorMessage() const;
};

// Reads the text on the clipboard, telling a failure from an empty text.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    virtual ClipboardText ReadText() = 0;
};

}  // namespace platform
