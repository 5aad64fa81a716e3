#include "platform/X11ClipboardReader.h"

#include "platform/Exception.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Property reads in pieces of this many 32-bit units, so no single reply grows without bound.
constexpr std::uint32_t kPieceUnits = 256 * 1024;

std::uint8_t TypeOf(const xcb_generic_event_t* event)
{
    return event->response_type & 0x7F;
}

using Outcome = ClipboardText::Outcome;
using AbandonedWindow = X11ClipboardReader::AbandonedWindow;

using StrayHandler = std::function<void(const xcb_generic_event_t*)>;

// One read: a requestor window of its own, the owner it asks and watches, and the owner's answers.
// A fresh window for every read keeps a late answer to an earlier, abandoned read from being taken
// for the answer to this one. Events that are not this read's go to the stray handler.
class Transfer {
public:
    Transfer(xcb_connection_t* connection, std::uint32_t root, std::uint32_t owner,
             std::uint32_t selection, std::uint32_t property, std::uint32_t incr,
             std::chrono::milliseconds patience, std::vector<AbandonedWindow>& abandoned,
             StrayHandler strays)
        : connection_(connection), owner_(owner), selection_(selection), property_(property),
          incr_(incr), patience_(patience), abandoned_(abandoned), strays_(std::move(strays)),
          window_(xcb_generate_id(connection))
    {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        // The owner's window is destroyed when its program ends: that ends the wait at once.
        const std::uint32_t ownerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, owner_,
                                                              XCB_CW_EVENT_MASK, &ownerMask)));
        ownerGone_ = error != nullptr;
    }
    ~Transfer()
    {
        if (!ownerGone_) {
            const std::uint32_t none = 0;
            xcb_change_window_attributes(connection_, owner_, XCB_CW_EVENT_MASK, &none);
        }
        // An owner that was asked and has not answered yet still writes into the window when it
        // does; destroyed, that write fails, and some owners (xclip) end on the error, taking
        // the user's text with them. Such a window is kept until its owner is done with it.
        if (settled_ || ownerGone_ || xcb_connection_has_error(connection_))
            xcb_destroy_window(connection_, window_);
        else
            Abandon();
        xcb_flush(connection_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool OwnerGone() const { return ownerGone_; }

    // Asks the owner for the selection as the target; on Text, data and type hold its answer.
    Outcome Fetch(std::uint32_t target, QByteArray& data, std::uint32_t& type)
    {
        data.clear();
        type = XCB_NONE;
        target_ = target;
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, selection_, target, property_,
                              XCB_CURRENT_TIME);
        settled_ = false;

        xcb_generic_event_t* event = nullptr;
        if (const std::optional<Outcome> failed = WaitFor(&Transfer::IsAnswer, &event))
            return *failed;
        const bool refused =
            reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_NONE;
        std::free(event);
        if (refused) {
            settled_ = true;
            return Outcome::Refused;
        }

        Outcome outcome = ReadProperty(data, type);
        if (outcome != Outcome::Text || type != incr_) {
            // Written and announced: the owner is done with this request.
            settled_ = outcome != Outcome::ConnectionLost;
            return outcome;
        }

        // In pieces: each piece is a new value of the property, taken by deleting it; an empty
        // piece ends.
        data.clear();
        for (;;) {
            if (const std::optional<Outcome> failed = WaitFor(&Transfer::IsNewPiece, &event))
                return *failed;
            std::free(event);
            QByteArray piece;
            std::uint32_t pieceType = XCB_NONE;
            outcome = ReadProperty(piece, pieceType);
            if (outcome != Outcome::Text)
                return outcome;
            if (piece.isEmpty()) {
                settled_ = true;
                return Outcome::Text;
            }
            type = pieceType;
            data += piece;
        }
    }

private:
    bool IsAnswer(const xcb_generic_event_t* event) const
    {
        if (TypeOf(event) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        return notify->requestor == window_ && notify->target == target_;
    }
    bool IsNewPiece(const xcb_generic_event_t* event) const
    {
        if (TypeOf(event) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return notify->window == window_ && notify->atom == property_ &&
               notify->state == XCB_PROPERTY_NEW_VALUE;
    }

    // Waits up to the patience for the wanted event; the failure when it does not come.
    std::optional<Outcome> WaitFor(bool (Transfer::*wanted)(const xcb_generic_event_t*) const,
                                   xcb_generic_event_t** event)
    {
        xcb_flush(connection_);
        const Clock::time_point deadline = Clock::now() + patience_;
        for (;;) {
            while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
                if ((this->*wanted)(next)) {
                    *event = next;
                    return std::nullopt;
                }
                // Every event from before this read was taken off the queue when it began, so a
                // departure seen now is this owner's, not that of an earlier owner whose window
                // had the same id.
                const bool destroyed =
                    TypeOf(next) == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t*>(next)->window == owner_;
                if (!destroyed)
                    strays_(next);
                std::free(next);
                if (destroyed) {
                    ownerGone_ = true;
                    return Outcome::OwnerGone;
                }
            }
            if (xcb_connection_has_error(connection_))
                return Outcome::ConnectionLost;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return Outcome::NoAnswer;
            pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&socket, 1, static_cast<int>(left.count()));
        }
    }

    // Reads the whole property, then deletes it (which, in a transfer in pieces, asks for the
    // next).
    Outcome ReadProperty(QByteArray& data, std::uint32_t& type)
    {
        data.clear();
        std::uint32_t offset = 0;
        for (;;) {
            Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY,
                                 offset, kPieceUnits),
                nullptr));
            if (!reply)
                return Outcome::ConnectionLost;
            // Announced as delivered but not there: the owner did not really hand anything over.
            if (reply->type == XCB_NONE)
                return Outcome::Refused;
            type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            data.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            offset += static_cast<std::uint32_t>(length) / 4;
            if (reply->bytes_after == 0)
                break;
        }
        xcb_delete_property(connection_, window_, property_);
        xcb_flush(connection_);
        return Outcome::Text;
    }

    void Abandon()
    {
        // A bound on what a stuck owner can make this process keep; the oldest goes first.
        constexpr std::size_t kMostKept = 64;
        if (abandoned_.size() >= kMostKept) {
            xcb_destroy_window(connection_, abandoned_.front().window);
            abandoned_.erase(abandoned_.begin());
        }
        abandoned_.push_back({window_, owner_});
    }

    xcb_connection_t* connection_;
    std::uint32_t owner_;
    std::uint32_t selection_;
    std::uint32_t property_;
    std::uint32_t incr_;
    std::chrono::milliseconds patience_;
    std::vector<AbandonedWindow>& abandoned_;
    StrayHandler strays_;
    std::uint32_t window_;
    std::uint32_t target_ = XCB_NONE;
    bool ownerGone_ = false;
    bool settled_ = true;  // no request of this read waits for its answer
};

// An event that belongs to no running read: the late answer to an abandoned one, say.
void HandleStray(xcb_connection_t* connection, std::uint32_t incr,
                 std::vector<AbandonedWindow>& abandoned, const xcb_generic_event_t* event)
{
    if (TypeOf(event) != XCB_SELECTION_NOTIFY)
        return;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
    const auto found =
        std::find_if(abandoned.begin(), abandoned.end(), [&](const AbandonedWindow& window) {
            return window.window == notify->requestor;
        });
    if (found == abandoned.end())
        return;
    // The late answer is there. Unless it starts a transfer in pieces, whose owner would go on
    // writing as the property is taken away, the owner is done with the window.
    if (notify->property != XCB_NONE) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, notify->requestor, notify->property,
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        if (!reply || reply->type == incr)
            return;
    }
    xcb_destroy_window(connection, found->window);
    abandoned.erase(found);
}

void ReleaseAbandonedOfGoneOwners(xcb_connection_t* connection,
                                  std::vector<AbandonedWindow>& abandoned)
{
    if (abandoned.empty())
        return;
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const AbandonedWindow& window : abandoned)
        cookies.push_back(xcb_get_window_attributes(connection, window.owner));
    std::vector<AbandonedWindow> kept;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection, cookies[i], &error));
        Reply<xcb_generic_error_t> failure(error);
        // An owner whose window is gone writes no more. A window of another program that took
        // the same id only keeps the abandoned one a while longer.
        if (!reply && failure)
            xcb_destroy_window(connection, abandoned[i].window);
        else
            kept.push_back(abandoned[i]);
    }
    abandoned = std::move(kept);
    xcb_flush(connection);
}

}  // namespace

X11ClipboardReader::X11ClipboardReader(std::chrono::milliseconds patience) : patience_(patience)
{
    if (!Connect())
        throw Exception(
            QStringLiteral("クリップボードを読むための X サーバーへの接続を開けません。"));
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        const xcb_setup_t* setup = xcb_get_setup(x11->connection());
        ownIdBase_ = setup->resource_id_base;
        ownIdMask_ = setup->resource_id_mask;
    }
}

X11ClipboardReader::~X11ClipboardReader()
{
    Disconnect();
}

bool X11ClipboardReader::Connect()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        Disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;

    constexpr std::array<std::string_view, 8> names{"CLIPBOARD",
                                                    "TARGETS",
                                                    "INCR",
                                                    "UTF8_STRING",
                                                    "text/plain;charset=utf-8",
                                                    "TEXT",
                                                    "text/plain",
                                                    "KESTRINO_SELECTION"};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies;
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(names[i].size()),
                                     names[i].data());
    std::array<std::uint32_t, names.size()> atoms{};
    bool complete = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookies[i], nullptr));
        complete = complete && reply;
        atoms[i] = reply ? reply->atom : 0;
    }
    if (!complete) {
        Disconnect();
        return false;
    }
    atoms_ = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
    return true;
}

void X11ClipboardReader::Disconnect()
{
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool X11ClipboardReader::IsOwnWindow(std::uint32_t window) const
{
    return ownIdMask_ != 0 && (window & ~ownIdMask_) == ownIdBase_;
}

ClipboardText X11ClipboardReader::OwnText() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return {Outcome::NoText, {}};
    return {Outcome::Text, data->text()};
}

ClipboardText X11ClipboardReader::ReadText()
{
    // A broken connection (the X server restarted, say) is opened afresh for the next read.
    if (connection_ && xcb_connection_has_error(connection_))
        Disconnect();
    if (!connection_ && !Connect())
        return {Outcome::ConnectionLost, {}};

    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_.clipboard), nullptr));
    if (!owner)
        return {Outcome::ConnectionLost, {}};
    // The reply comes after every event the server sent before it: all of them belong to earlier
    // reads.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        HandleStray(connection_, atoms_.incr, abandoned_, event);
        std::free(event);
    }
    ReleaseAbandonedOfGoneOwners(connection_, abandoned_);
    if (owner->owner == XCB_NONE)
        return {Outcome::NoText, {}};
    if (IsOwnWindow(owner->owner))
        return OwnText();
    return ReadFrom(owner->owner);
}

ClipboardText X11ClipboardReader::ReadFrom(std::uint32_t owner)
{
    Transfer transfer(connection_, root_, owner, atoms_.clipboard, atoms_.property, atoms_.incr,
                      patience_, abandoned_, [this](const xcb_generic_event_t* event) {
                          HandleStray(connection_, atoms_.incr, abandoned_, event);
                      });
    if (transfer.OwnerGone())
        return {Outcome::OwnerGone, {}};

    QByteArray data;
    std::uint32_t type = 0;
    Outcome outcome = transfer.Fetch(atoms_.targets, data, type);
    if (outcome != Outcome::Text)
        return {outcome, {}};
    // A list of atoms; some older owners give it the type TARGETS.
    if (type != XCB_ATOM_ATOM && type != atoms_.targets)
        return {Outcome::Refused, {}};
    std::vector<std::uint32_t> offered(static_cast<std::size_t>(data.size()) /
                                       sizeof(std::uint32_t));
    std::memcpy(offered.data(), data.constData(), offered.size() * sizeof(std::uint32_t));
    auto offers = [&](std::uint32_t target) {
        return std::find(offered.begin(), offered.end(), target) != offered.end();
    };

    // The Unicode targets first; plain STRING is Latin-1; TEXT lets the owner pick the type.
    std::uint32_t target = XCB_NONE;
    for (std::uint32_t candidate : {atoms_.utf8String, atoms_.utf8Plain,
                                    std::uint32_t(XCB_ATOM_STRING), atoms_.text, atoms_.plain}) {
        if (offers(candidate)) {
            target = candidate;
            break;
        }
    }
    if (target == XCB_NONE)
        return {Outcome::NoText, {}};

    auto fetchText = [&](std::uint32_t wanted) -> ClipboardText {
        outcome = transfer.Fetch(wanted, data, type);
        if (outcome != Outcome::Text)
            return {outcome, {}};
        // Some owners count a terminating zero into the text.
        if (data.endsWith('\0'))
            data.chop(1);
        if (type == atoms_.utf8String || type == atoms_.utf8Plain || type == atoms_.plain) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(data);
            if (decoder.hasError())
                return {Outcome::NotUtf8, {}};
            return {Outcome::Text, std::move(text)};
        }
        if (type == XCB_ATOM_STRING)
            return {Outcome::Text, QString::fromLatin1(data)};
        // A text type this reader cannot decode (COMPOUND_TEXT, say): treated as no text, so
        // nothing is converted and written back.
        return {Outcome::NoText, {}};
    };
    ClipboardText read = fetchText(target);
    // Text called UTF-8 that is not (Latin-1 bytes, say) would lose its characters; the owner's
    // Latin-1 offer is taken instead where it makes one.
    if (read.outcome == Outcome::NotUtf8 && target != XCB_ATOM_STRING && offers(XCB_ATOM_STRING))
        read = fetchText(XCB_ATOM_STRING);
    return read;
}

}  // namespace platform
