#pragma once

#include "platform/ClipboardReader.h"
#include "platform/ClipboardWriter.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_interface;
struct wl_proxy;

namespace platform {

// The clipboard of a Wayland session read and written without a focused window, through the
// compositor's data-control protocol (the standard ext one, or the wlroots one before it), on a
// Wayland connection of its own: whichever platform Qt runs on, and even where the program shows
// no window at all. Reads wait for the owner only so long, and tell a failure from an empty text
// as the X11 reader does. A written text is served from the event loop until another program
// takes the clipboard.
class WaylandClipboard : public QObject, public ClipboardReader, public ClipboardWriter {
    Q_OBJECT
public:
    // The data-control global the compositor named by WAYLAND_DISPLAY offers, the ext one first;
    // empty when it offers neither or cannot be reached.
    static QString OfferedProtocol();

    // Throws platform::Exception when the compositor cannot be reached or offers no data control.
    explicit WaylandClipboard(std::chrono::milliseconds patience = std::chrono::seconds(2),
                              QObject* parent = nullptr);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    ClipboardText ReadText() override;
    void WriteText(const QString& text) override;
    bool OwnsText() const override;

    // The data-control global in use.
    QString ProtocolName() const;

    struct Protocol;
    struct Listeners;

private:
    bool Connect();
    void Disconnect();
    // Sends what is queued and handles what the compositor has sent; false when the connection
    // broke.
    bool Roundtrip();
    void DispatchIncoming();
    // Waits for the pipe to become readable or the deadline to pass, handling the compositor's
    // events meanwhile; false when the connection broke.
    enum class Wait { Readable, Deadline, ConnectionLost };
    Wait WaitForPipe(int fd, std::chrono::steady_clock::time_point deadline);
    void ForgetOffer(wl_proxy* offer);
    void Serve(const std::string& mimeType, int fd);

    std::chrono::milliseconds patience_;
    const Protocol* protocol_ = nullptr;
    wl_display* display_ = nullptr;
    wl_proxy* registry_ = nullptr;
    wl_proxy* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<wl_proxy*, std::vector<std::string>> offers_;  // mime types of each offer
    wl_proxy* selection_ = nullptr;
    wl_proxy* source_ = nullptr;  // the text this program put on the clipboard, while it is there
    QByteArray sourceText_;
    bool deviceFinished_ = false;

    friend struct Listeners;
};

}  // namespace platform
