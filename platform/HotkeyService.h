#pragma once

#include "platform/HotkeyBackend.h"

#include <QObject>

namespace platform {

// A hotkey backend that reports presses: each backend of a desktop session is one of these, so the
// program can pick one at run time and connect to it the same way.
class HotkeyService : public QObject, public HotkeyBackend {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Queued or from the event loop: the receiver may show a dialog.
    void HotkeyPressed(int id);
};

}  // namespace platform
