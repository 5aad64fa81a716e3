/*
 * Reads and writes the Wayland clipboard through a data-control protocol, ext or wlroots,
 * whichever the compositor offers. Connect finds the seat and the manager in the registry, binds
 * them and obtains a data device whose events, routed through the static Listeners functions to
 * this object, keep offers_ (each offer's MIME types) and selection_ (the current clipboard offer)
 * up to date. ReadText asks the selection's owner to write into a pipe and waits on the pipe and
 * the connection together so that events keep being handled; WriteText installs a data source
 * whose send requests Serve answers from sourceText_. A lost connection ends in Disconnect, and
 * the next read or write connects anew.
 */
#include "platform/WaylandClipboard.h"

#include "ext-data-control-v1-client.h"
#include "platform/Exception.h"
#include "wlr-data-control-unstable-v1-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

// The two protocols have the same requests and events in the same order, so one implementation
// serves both; only the interfaces the objects are created with differ.
struct WaylandClipboard::Protocol {
    const char* name;
    // The interfaces of the manager and of the objects created from it, used when binding and when
    // creating the device, sources and offers.
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
};

namespace {

// The order here is the order of preference: OnGlobal compares addresses within this array to keep
// the earlier entry.
const std::array<WaylandClipboard::Protocol, 2> kProtocols{{
    {"ext_data_control_manager_v1", &ext_data_control_manager_v1_interface,
     &ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
     &ext_data_control_offer_v1_interface},
    {"zwlr_data_control_manager_v1", &zwlr_data_control_manager_v1_interface,
     &zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
     &zwlr_data_control_offer_v1_interface},
}};

// Request opcodes, shared by both protocols.
enum : std::uint32_t {
    ManagerCreateDataSource = 0,
    ManagerGetDataDevice = 1,
    ManagerDestroy = 2,
    DeviceSetSelection = 0,
    DeviceDestroy = 1,
    SourceOffer = 0,
    SourceDestroy = 1,
    OfferReceive = 0,
    OfferDestroy = 1,
};

// The text types asked for, the best first; the same are offered for a written text.
constexpr std::array<const char*, 4> kTextTypes{"text/plain;charset=utf-8", "UTF8_STRING",
                                                "text/plain", "TEXT"};

// libwayland takes a listener as an untyped table of functions, which it only reads.
template <typename Listener>
void AddListener(wl_proxy* proxy, const Listener* listener, void* data)
{
    wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(listener)),
                          data);
}

// Sends the object's destructor request with the destroy flag, so libwayland frees the proxy once
// the request is marshalled; a null proxy is ignored.
void Destroy(wl_proxy* proxy, std::uint32_t opcode)
{
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy),
                               WL_MARSHAL_FLAG_DESTROY);
}

// Filled by OnGlobal during the first roundtrip; a name of 0 is taken as not seen, and a null
// protocol as no manager found.
struct Globals {
    const WaylandClipboard::Protocol* protocol = nullptr;
    std::uint32_t managerName = 0;
    std::uint32_t managerVersion = 0;
    std::uint32_t seatName = 0;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    // Only the first seat announced is used.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seatName == 0)
        globals->seatName = name;
    for (const WaylandClipboard::Protocol& protocol : kProtocols) {
        // The ext protocol is listed first and wins over the wlroots one.
        if (std::strcmp(interface, protocol.name) == 0 &&
            (!globals->protocol || &protocol < globals->protocol)) {
            globals->protocol = &protocol;
            globals->managerName = name;
            globals->managerVersion = version;
        }
    }
}

// Globals that go away later are not tracked; a vanished manager or seat shows as a failed request
// or roundtrip.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t)
{}

const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

}  // namespace

// The events of the device, offer and source objects, in their protocol order.
struct WaylandClipboard::Listeners {
    // libwayland calls these by event index, so the members must stay in the protocol's event
    // order.
    struct Device {
        void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
        void (*selection)(void*, wl_proxy*, wl_proxy*);
        void (*finished)(void*, wl_proxy*);
        void (*primarySelection)(void*, wl_proxy*, wl_proxy*);
    };
    struct Offer {
        void (*offer)(void*, wl_proxy*, const char*);
    };
    struct Source {
        void (*send)(void*, wl_proxy*, const char*, std::int32_t);
        void (*cancelled)(void*, wl_proxy*);
    };

    // Each offer event adds one MIME type to the entry DataOffer created for this offer.
    static void OfferType(void* data, wl_proxy* offer, const char* mimeType)
    {
        static_cast<WaylandClipboard*>(data)->offers_[offer].emplace_back(mimeType);
    }
    static void DataOffer(void* data, wl_proxy*, wl_proxy* offer)
    {
        auto* self = static_cast<WaylandClipboard*>(data);
        // Creates an empty entry, so that the offer is known, and destroyed by ForgetOffer or
        // Disconnect, even if it announces no type.
        self->offers_[offer];
        AddListener(offer, &kOffer, self);
    }
    // A null offer means the clipboard is empty; the earlier offer is destroyed unless the same
    // one is announced again, and ForgetOffer ignores null.
    static void Selection(void* data, wl_proxy*, wl_proxy* offer)
    {
        auto* self = static_cast<WaylandClipboard*>(data);
        if (self->selection_ != offer)
            self->ForgetOffer(self->selection_);
        self->selection_ = offer;
    }
    static void PrimarySelection(void* data, wl_proxy*, wl_proxy* offer)
    {
        // Only the clipboard is used; offers for the primary selection are dropped at once.
        auto* self = static_cast<WaylandClipboard*>(data);
        // An offer that is also the clipboard selection stays, since selection_ still needs it.
        if (offer && offer != self->selection_)
            self->ForgetOffer(offer);
    }
    // Only recorded here; the device then no longer sends events.
    static void Finished(void* data, wl_proxy*)
    {
        static_cast<WaylandClipboard*>(data)->deviceFinished_ = true;
    }
    // Only the current source is served, from its text; the descriptor is closed in every case,
    // which tells the reader the data has ended.
    static void Send(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd)
    {
        auto* self = static_cast<WaylandClipboard*>(data);
        if (source == self->source_)
            self->Serve(mimeType, fd);
        close(fd);
    }
    // The source is destroyed whether or not it is current; when it is, this program no longer
    // owns the clipboard and OwnsText turns false.
    static void Cancelled(void* data, wl_proxy* source)
    {
        auto* self = static_cast<WaylandClipboard*>(data);
        if (source == self->source_) {
            self->source_ = nullptr;
            self->sourceText_.clear();
        }
        Destroy(source, SourceDestroy);
    }

    static const Device kDevice;
    static const Offer kOffer;
    static const Source kSource;
};

// Event handlers in protocol order, matching the struct layouts above.
const WaylandClipboard::Listeners::Device WaylandClipboard::Listeners::kDevice{
    DataOffer, Selection, Finished, PrimarySelection};
const WaylandClipboard::Listeners::Offer WaylandClipboard::Listeners::kOffer{OfferType};
const WaylandClipboard::Listeners::Source WaylandClipboard::Listeners::kSource{Send, Cancelled};

// Uses a connection of its own that is closed again; returns an empty string when there is no
// compositor, the roundtrip fails or the registry lacks a seat or a data-control manager.
QString WaylandClipboard::OfferedProtocol()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {};
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered || !globals.protocol || globals.seatName == 0)
        return {};
    return QString::fromLatin1(globals.protocol->name);
}

// patience_ bounds both the wait for an owner's data in ReadText and each stall of a reader in
// Serve.
WaylandClipboard::WaylandClipboard(std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), patience_(patience)
{
    // A reader that closes its end early must not end this program: the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    if (!Connect()) {
        throw Exception(QStringLiteral(
            "Wayland のコンポジターにつながらないか、コンポジターがクリップボードの読み書き "
            "(data-control) に対応していません"));
    }
}

WaylandClipboard::~WaylandClipboard()
{
    Disconnect();
}

QString WaylandClipboard::ProtocolName() const
{
    return protocol_ ? QString::fromLatin1(protocol_->name) : QString();
}

// Two roundtrips: the first gathers the registry's globals, the second lets the new device's first
// events, such as the current selection, arrive before this returns.
bool WaylandClipboard::Connect()
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    Globals globals;
    auto* registry = wl_display_get_registry(display_);
    registry_ = reinterpret_cast<wl_proxy*>(registry);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // Disconnect copes with the half-built state here, as every proxy not yet created is still
    // null and is skipped.
    if (wl_display_roundtrip(display_) < 0 || !globals.protocol || globals.seatName == 0) {
        Disconnect();
        return false;
    }
    protocol_ = globals.protocol;
    seat_ =
        static_cast<wl_proxy*>(wl_registry_bind(registry, globals.seatName, &wl_seat_interface, 1));
    // Version 1 has everything used here in both protocols.
    manager_ = static_cast<wl_proxy*>(
        wl_registry_bind(registry, globals.managerName, protocol_->manager, 1));
    device_ = wl_proxy_marshal_flags(manager_, ManagerGetDataDevice, protocol_->device,
                                     wl_proxy_get_version(manager_), 0, nullptr, seat_);
    AddListener(device_, &Listeners::kDevice, this);
    deviceFinished_ = false;
    if (wl_display_roundtrip(display_) < 0) {
        Disconnect();
        return false;
    }
    // Created only once connected; outside ReadText and WriteText, events are handled from the Qt
    // event loop through DispatchIncoming.
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this,
            &WaylandClipboard::DispatchIncoming);
    return true;
}

// The notifier goes first so that no dispatch runs on a display being torn down; offers, source,
// device and manager are destroyed with their requests, the seat and registry only locally, and
// the flush sends the pending requests before disconnecting. A second call returns at the display
// check.
void WaylandClipboard::Disconnect()
{
    notifier_.reset();
    if (!display_)
        return;
    // ForgetOffer erases the entry, so the map shrinks each time and the loop ends.
    while (!offers_.empty())
        ForgetOffer(offers_.begin()->first);
    selection_ = nullptr;
    Destroy(source_, SourceDestroy);
    source_ = nullptr;
    sourceText_.clear();
    Destroy(device_, DeviceDestroy);
    Destroy(manager_, ManagerDestroy);
    device_ = manager_ = nullptr;
    if (seat_)
        wl_proxy_destroy(seat_);
    if (registry_)
        wl_proxy_destroy(registry_);
    seat_ = registry_ = nullptr;
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    display_ = nullptr;
}

// The entry is erased before the proxy is destroyed; afterwards the pointer is never used again.
void WaylandClipboard::ForgetOffer(wl_proxy* offer)
{
    if (!offer)
        return;
    offers_.erase(offer);
    Destroy(offer, OfferDestroy);
}

// On failure the connection is dropped, so that the next ReadText or WriteText connects anew.
bool WaylandClipboard::Roundtrip()
{
    if (!display_ || wl_display_roundtrip(display_) < 0) {
        Disconnect();
        return false;
    }
    return true;
}

// A flush that fails with EAGAIN only found the socket full and keeps the connection; any other
// failure drops it.
void WaylandClipboard::DispatchIncoming()
{
    if (!display_)
        return;
    if (wl_display_dispatch(display_) < 0 || (wl_display_flush(display_) < 0 && errno != EAGAIN))
        Disconnect();
}

// Follows libwayland's prepare_read, read_events or cancel_read sequence so that compositor
// events, including send requests to this program's own source, go on being handled while the
// owner writes. Each pass dispatches queued events, flushes, then polls the pipe and the display
// until the deadline.
WaylandClipboard::Wait WaylandClipboard::WaitForPipe(int fd,
                                                     std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // prepare_read fails while events are already queued; they are dispatched until it
        // succeeds.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0)
                return Wait::ConnectionLost;
        }
        wl_display_flush(display_);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wl_display_get_fd(display_), POLLIN, 0}}};
        // With the deadline passed, poll is skipped: ready is 0, both revents stay 0 and the pass
        // returns Deadline after cancelling the read.
        const int ready = left.count() > 0 ? poll(fds.data(), fds.size(), left.count()) : 0;
        // The prepared read must be cancelled before the next pass prepares another.
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display_);
            continue;
        }
        // Exactly one of read_events and cancel_read ends each prepared read.
        if (fds[1].revents & POLLIN) {
            if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0)
                return Wait::ConnectionLost;
        } else {
            wl_display_cancel_read(display_);
        }
        if (fds[1].revents & (POLLERR | POLLHUP))
            return Wait::ConnectionLost;
        // A hang-up counts as readable, so that read then returns 0 and ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            return Wait::Readable;
        // Only display events arrived: another pass. Otherwise a timeout, or a poll error other
        // than EINTR, ends as Deadline.
        if (ready <= 0)
            return Wait::Deadline;
    }
}

ClipboardText WaylandClipboard::ReadText()
{
    using Outcome = ClipboardText::Outcome;
    // After a lost connection, a read connects anew first.
    if (!display_ && !Connect())
        return {Outcome::ConnectionLost, {}};
    // Brings selection_ and offers_ up to date with the compositor before they are used.
    if (!Roundtrip())
        return {Outcome::ConnectionLost, {}};
    // Asked through the compositor, this program would have to answer itself while it waits.
    if (source_)
        return {Outcome::Text, QString::fromUtf8(sourceText_)};
    if (!selection_)
        return {Outcome::NoText, {}};
    const std::vector<std::string>& types = offers_[selection_];
    // The first of kTextTypes the offer lists, so the preference is that of kTextTypes, not the
    // owner's order.
    const auto* chosen = std::find_if(kTextTypes.begin(), kTextTypes.end(), [&](const char* type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    });
    if (chosen == kTextTypes.end())
        return {Outcome::NoText, {}};

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw Exception(QStringLiteral("クリップボードを読むためのパイプを作れません: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const int readEnd = pipeEnds[0];
    wl_proxy* const asked = selection_;
    // The write end travels to the owner through the compositor.
    wl_proxy_marshal_flags(asked, OfferReceive, nullptr, wl_proxy_get_version(asked), 0, *chosen,
                           pipeEnds[1]);
    wl_display_flush(display_);
    // This program's own copy of the write end is closed, so that end of file arrives once the
    // owner closes its copy.
    close(pipeEnds[1]);

    QByteArray bytes;
    Outcome outcome = Outcome::Text;
    // The patience counts from the owner's last sign of life, as a large text takes its time.
    auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        const Wait wait = WaitForPipe(readEnd, deadline);
        if (wait == Wait::ConnectionLost) {
            outcome = Outcome::ConnectionLost;
            break;
        }
        if (wait == Wait::Deadline) {
            outcome = Outcome::NoAnswer;
            break;
        }
        char buffer[65536];
        const ssize_t got = read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file, or a read error, ends the transfer with the bytes read so far.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
        deadline = std::chrono::steady_clock::now() + patience_;
    }
    close(readEnd);
    // The connection is dropped, so a later call reconnects.
    if (outcome == Outcome::ConnectionLost) {
        Disconnect();
        return {outcome, {}};
    }
    if (outcome != Outcome::Text)
        return {outcome, {}};
    // An owner that ended in the middle closes the pipe just the same; the compositor then takes
    // its selection away, which shows once it has handled the owner's end.
    if (!Roundtrip() || !Roundtrip())
        return {Outcome::ConnectionLost, {}};
    // A different offer, or none, means the owner went away while writing, so the bytes cannot be
    // trusted as whole.
    if (selection_ != asked)
        return {Outcome::OwnerGone, {}};
    // An owner that offers text and hands over nothing has refused it.
    if (bytes.isEmpty())
        return {Outcome::Refused, {}};
    // Decoded as UTF-8 whichever type was chosen.
    return {Outcome::Text, QString::fromUtf8(bytes)};
}

void WaylandClipboard::WriteText(const QString& text)
{
    if (!display_ && !Connect())
        throw Exception(QStringLiteral(
            "クリップボードに書き込めません (Wayland のコンポジターにつながりません)"));
    // A new source for each text; the compositor sends it send requests while it holds the
    // selection.
    wl_proxy* source = wl_proxy_marshal_flags(manager_, ManagerCreateDataSource, protocol_->source,
                                              wl_proxy_get_version(manager_), 0, nullptr);
    AddListener(source, &Listeners::kSource, this);
    for (const char* type : kTextTypes)
        wl_proxy_marshal_flags(source, SourceOffer, nullptr, wl_proxy_get_version(source), 0, type);
    wl_proxy_marshal_flags(device_, DeviceSetSelection, nullptr, wl_proxy_get_version(device_), 0,
                           source);
    // The earlier text is cancelled by the compositor; until then it must not be served.
    wl_proxy* const previous = source_;
    source_ = source;
    sourceText_ = text.toUtf8();
    // Destroyed only after source_ has moved on, so Send and Cancelled no longer treat it as
    // current.
    if (previous)
        Destroy(previous, SourceDestroy);
    if (!Roundtrip())
        throw Exception(QStringLiteral(
            "クリップボードに書き込めません (Wayland のコンポジターとの接続が切れました)"));
}

// True from WriteText until the current source is cancelled or the connection is dropped.
bool WaylandClipboard::OwnsText() const
{
    return source_ != nullptr;
}

// Writes the whole text without blocking indefinitely: the descriptor is set non-blocking and each
// stall waits for room up to patience_. A timeout or any other write error, such as a closed
// reader (EPIPE, as SIGPIPE is ignored), stops silently; the caller closes the descriptor.
void WaylandClipboard::Serve(const std::string& mimeType, int fd)
{
    (void)mimeType;  // every type offered is the same UTF-8 text
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    qsizetype written = 0;
    while (written < sourceText_.size()) {
        const ssize_t put =
            write(fd, sourceText_.constData() + written, sourceText_.size() - written);
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN) {
            // A reader that stops taking the text is given up on, not waited for forever.
            pollfd ready{fd, POLLOUT, 0};
            // Every stall gets the full patience_ again, so a slow but steady reader still
            // receives the whole text.
            if (poll(&ready, 1, static_cast<int>(patience_.count())) > 0)
                continue;
        }
        return;
    }
}

}  // namespace platform
