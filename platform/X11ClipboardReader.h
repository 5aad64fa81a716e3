#pragma once

#include "platform/ClipboardReader.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace platform {

// Reads the CLIPBOARD selection's text on an X connection of its own, so Qt's event handling is
// neither used nor disturbed, and waits for the owner only so long: a silent owner gives NoAnswer
// after the patience, not a blocked program. Large texts sent in pieces (INCR) are put together.
// While a read runs the calling thread does nothing else, so the next request waits its turn.
//
// When the clipboard belongs to this process's own Qt connection, its text is taken from Qt
// directly: asked over X, the owner would be the very thread that waits for the answer.
class X11ClipboardReader : public ClipboardReader {
public:
    // Connects to the display named by DISPLAY; throws platform::Exception when it cannot.
    // patience: how long each answer of the owner may take.
    explicit X11ClipboardReader(std::chrono::milliseconds patience = std::chrono::seconds(2));
    ~X11ClipboardReader() override;
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    ClipboardText ReadText() override;

    // The requestor window of a read given up while the owner still had to answer, and that owner.
    struct AbandonedWindow {
        std::uint32_t window;
        std::uint32_t owner;
    };

private:
    bool Connect();
    void Disconnect();
    bool IsOwnWindow(std::uint32_t window) const;
    ClipboardText OwnText() const;
    ClipboardText ReadFrom(std::uint32_t owner);

    std::chrono::milliseconds patience_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    struct Atoms {
        std::uint32_t clipboard, targets, incr, utf8String, utf8Plain, text, plain, property;
    } atoms_{};
    // The resource ids of Qt's own connection, to recognise a selection owner of this process.
    std::uint32_t ownIdBase_ = 0;
    std::uint32_t ownIdMask_ = 0;
    // Kept until their owners are done with them; destroyed then.
    std::vector<AbandonedWindow> abandoned_;
};

}  // namespace platform
