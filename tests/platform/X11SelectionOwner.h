#pragma once
// A clipboard owner for tests, on an X connection of its own (no Qt): it takes the CLIPBOARD,
// offers a text under the targets it is given, and then serves, refuses, ignores, answers late or
// walks away from the requests, as it is told. Header-only: the reader's tests and the end-to-end
// owner program share it.

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class X11SelectionOwner {
public:
    enum class Behaviour {
        Serve,         // hands the text over (in pieces when it is longer than Offer::piece)
        Refuse,        // lists its targets, then declines every text request
        Ignore,        // never answers anything
        Vanish,        // lists its targets, then ends its connection when asked for the text
        VanishMidway,  // ends its connection after the first piece of a transfer in pieces
        Late,          // serves, but answers the first request only two seconds after it came
    };
    struct Offer {
        std::vector<std::string> targets{"UTF8_STRING"};
        std::string text;
        std::size_t piece = 0;  // 0: always in one property
    };

    X11SelectionOwner(Behaviour behaviour, Offer offer)
        : behaviour_(behaviour), offer_(std::move(offer))
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = Atom("CLIPBOARD");
        targetsAtom_ = Atom("TARGETS");
        incr_ = Atom("INCR");
        for (const std::string& name : offer_.targets)
            offered_.push_back(Atom(name));
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(
                connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr),
            &std::free);
        owns_ = owner && owner->owner == window_;
    }
    ~X11SelectionOwner() { Disconnect(); }
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    // True while it holds the CLIPBOARD: taken at construction, kept until another client takes it.
    bool Owns() const { return owns_ && connection_; }
    // Called with the name of each target asked for, as the request arrives.
    std::function<void(const std::string&)> onRequest;
    // Called after each answer, with whether its data could be written into the requestor's window.
    std::function<void(bool written)> onAnswered;

    // Handles requests until stop() is true, the clipboard is taken away or the owner walked away.
    void Serve(const std::function<bool()>& stop)
    {
        while (Owns() && !stop()) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                Handle(event);
                std::free(event);
                continue;
            }
            if (xcb_connection_has_error(connection_))
                return;
            pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&socket, 1, 50);
        }
    }

private:
    xcb_atom_t Atom(const std::string& name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0,
                                                  static_cast<std::uint16_t>(name.size()),
                                                  name.c_str()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : XCB_NONE;
    }
    std::string Name(xcb_atom_t atom)
    {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr),
            &std::free);
        return reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                   xcb_get_atom_name_name_length(reply.get()))
                     : std::string();
    }
    void Disconnect()
    {
        if (connection_)
            xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    void Handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR:
            owns_ = false;
            break;
        case XCB_SELECTION_REQUEST:
            Request(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (sent_ != std::string::npos && notify->window == incrRequestor_ &&
                notify->atom == incrProperty_ && notify->state == XCB_PROPERTY_DELETE)
                NextPiece();
            break;
        }
        }
    }

    void Request(const xcb_selection_request_event_t& request)
    {
        if (onRequest)
            onRequest(Name(request.target));
        if (behaviour_ == Behaviour::Ignore)
            return;
        if (behaviour_ == Behaviour::Late && !answeredOnce_)
            std::this_thread::sleep_for(std::chrono::seconds(2));
        answeredOnce_ = true;
        const xcb_atom_t property =
            request.property == XCB_NONE ? request.target : request.property;
        if (request.target == targetsAtom_) {
            std::vector<xcb_atom_t> list{targetsAtom_};
            list.insert(list.end(), offered_.begin(), offered_.end());
            written_ = Written(xcb_change_property_checked(
                connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                static_cast<std::uint32_t>(list.size()), list.data()));
            Notify(request, property);
            return;
        }
        const bool offered =
            std::find(offered_.begin(), offered_.end(), request.target) != offered_.end();
        if (behaviour_ == Behaviour::Vanish) {
            Disconnect();
            return;
        }
        if (behaviour_ == Behaviour::Refuse || !offered) {
            Notify(request, XCB_NONE);
            return;
        }
        type_ = request.target;
        if (offer_.piece > 0 && offer_.text.size() > offer_.piece) {
            // Announce the transfer in pieces; each deletion of the property asks for the next
            // piece.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &mask);
            const std::uint32_t size = static_cast<std::uint32_t>(offer_.text.size());
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                incr_, 32, 1, &size);
            incrRequestor_ = request.requestor;
            incrProperty_ = property;
            sent_ = 0;
        } else {
            written_ = Written(xcb_change_property_checked(
                connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, type_, 8,
                static_cast<std::uint32_t>(offer_.text.size()), offer_.text.data()));
        }
        Notify(request, property);
    }

    void NextPiece()
    {
        if (behaviour_ == Behaviour::VanishMidway && sent_ > 0) {
            Disconnect();
            return;
        }
        const std::size_t length = std::min(offer_.piece, offer_.text.size() - sent_);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, incrRequestor_, incrProperty_,
                            type_, 8, static_cast<std::uint32_t>(length),
                            offer_.text.data() + sent_);
        xcb_flush(connection_);
        sent_ =
            length == 0 ? std::string::npos : sent_ + length;  // the empty piece ends the transfer
    }

    bool Written(xcb_void_cookie_t cookie)
    {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection_, cookie), &std::free);
        return !error;
    }

    void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        char buffer[32] = {};
        auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
        notify->response_type = XCB_SELECTION_NOTIFY;
        notify->time = request.time;
        notify->requestor = request.requestor;
        notify->selection = request.selection;
        notify->target = request.target;
        notify->property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
        xcb_flush(connection_);
        if (onAnswered)
            onAnswered(property == XCB_NONE || written_);
        written_ = true;
    }

    Behaviour behaviour_;
    Offer offer_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targetsAtom_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    std::vector<xcb_atom_t> offered_;
    bool owns_ = false;
    bool answeredOnce_ = false;
    bool written_ = true;  // the data of the answer being sent
    xcb_atom_t type_ = XCB_NONE;
    xcb_window_t incrRequestor_ = XCB_NONE;
    xcb_atom_t incrProperty_ = XCB_NONE;
    std::size_t sent_ =
        std::string::npos;  // bytes of the transfer in pieces sent so far; npos: none running
};
