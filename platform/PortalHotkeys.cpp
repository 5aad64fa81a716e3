/*
 * Drives the desktop's GlobalShortcuts portal over D-Bus. Register only records each id's shortcut
 * id and preferred trigger in shortcuts_; nothing reaches the desktop until Activate. Activate
 * closes any old session, opens a new one, lists what the desktop already binds, binds the rest,
 * and copies each granted trigger description into the entry's bound text. Portal methods that
 * answer later go through Request, which waits in a nested event loop for the Response signal that
 * OnResponse stores in response_. OnActivated turns the portal's Activated signal for the current
 * session into HotkeyPressed for each live id.
 */
#include "platform/PortalHotkeys.h"

#include "platform/DesktopKeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

namespace {

// One shortcut as the portal passes them: its id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Marshals a shortcut as a D-Bus structure of a string and a string-to-variant map; the field
// order must match operator>> below.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

// Declared at global scope so QVariant::fromValue and the D-Bus marshalling can name the type; the
// constructor registers it with D-Bus.
Q_DECLARE_METATYPE(PortalShortcut)

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

// Every portal call goes to the same service and object; only the interface and method vary, such
// as the Properties interface in Offered.
QDBusMessage PortalCall(const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          interface, method);
}

// A shortcuts list arrives inside a results map as an unparsed QDBusArgument; a value that is not
// one yields an empty list.
QList<PortalShortcut> ShortcutsOf(const QVariant& value)
{
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> shortcuts;
    return shortcuts;
}

}  // namespace

// Any reply other than an error to reading the interface's version property means the interface
// exists. It uses the bus's default call timeout, not patienceMs.
bool PortalHotkeys::Offered(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage ask =
        PortalCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QString::fromLatin1(kInterface) << QStringLiteral("version");
    return bus.call(ask).type() == QDBusMessage::ReplyMessage;
}

PortalHotkeys::PortalHotkeys(QDBusConnection bus, QString appId, int patienceMs, QObject* parent)
    : HotkeyService(parent), bus_(std::move(bus)), appId_(std::move(appId)), patienceMs_(patienceMs)
{
    // Both the struct and its list must be registered before any shortcut list is sent or read.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Portals that cannot tell a program outside a sandbox by itself learn its id here; the
    // others do not offer the call.
    QDBusMessage announce = PortalCall(QStringLiteral("org.freedesktop.host.portal.Registry"),
                                       QStringLiteral("Register"));
    announce << appId_ << QVariantMap();
    bus_.call(announce, QDBus::Block, patienceMs_);
    // Subscribed for the object's whole life; OnActivated filters by session, so signals for other
    // or closed sessions are ignored.
    bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                 QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                 SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalHotkeys::~PortalHotkeys()
{
    CloseSession();
}

// Only records the shortcut, which takes effect at the next Activate. Registering the same id
// again replaces its entry and clears its bound text.
bool PortalHotkeys::Register(int id, unsigned modifiers, std::uint16_t virtualKey)
{
    const std::optional<DesktopKey> key = DesktopKeyFor(modifiers, virtualKey);
    if (!key)
        return false;
    // Named after the key asked for, so that a binding the user changed in the desktop's
    // settings stays with the combination it replaced.
    QString shortcutId = key->portalTrigger.toLower();
    // A trigger such as "CTRL+SHIFT+A" gives the id "ctrl-shift-a".
    shortcutId.replace(u'+', u'-');
    shortcuts_[id] = Shortcut{shortcutId, key->portalTrigger, {}};
    return true;
}

void PortalHotkeys::Unregister(int id)
{
    // A removed id stops firing at once, since OnActivated no longer finds it, though the open
    // session keeps its binding.
    if (shortcuts_.erase(id) == 0)
        return;
    // The session holds the keys: once nothing is registered they go back to the desktop.
    if (shortcuts_.empty())
        CloseSession();
}

QString PortalHotkeys::BoundKeyText(int id) const
{
    const auto found = shortcuts_.find(id);
    return found == shortcuts_.end() ? QString() : found->second.bound;
}

bool PortalHotkeys::Activate(const std::map<int, QString>& descriptions)
{
    // Closing first clears every bound text, so a failure anywhere below leaves no shortcut live.
    CloseSession();
    if (shortcuts_.empty())
        return true;
    if (!OpenSession(descriptions))
        return false;
    std::optional<std::map<QString, QString>> bound = ListShortcuts();
    if (!bound)
        return false;
    // Only what the desktop does not know yet is bound, so it does not ask again for the rest.
    QList<PortalShortcut> missing;
    for (const auto& [id, shortcut] : shortcuts_) {
        if (!bound->contains(shortcut.shortcutId)) {
            // Without a description, the trigger text itself describes the shortcut.
            const auto description = descriptions.find(id);
            missing.append(PortalShortcut{
                shortcut.shortcutId,
                {{QStringLiteral("description"),
                  description == descriptions.end() ? shortcut.trigger : description->second},
                 {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
        }
    }
    if (!missing.isEmpty()) {
        // Arguments are the session path, the missing shortcuts and an empty parent-window string;
        // Request appends the options map.
        const std::optional<QVariantMap> results =
            Request(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(missing),
                     QString()},
                    {});
        if (!results)
            return false;
        // What the desktop grants is merged over the listed bindings, keyed by shortcut id.
        for (const PortalShortcut& given : ShortcutsOf(results->value(QStringLiteral("shortcuts"))))
            (*bound)[given.id] =
                given.properties.value(QStringLiteral("trigger_description")).toString();
    }
    for (auto& [id, shortcut] : shortcuts_) {
        const auto given = bound->find(shortcut.shortcutId);
        // A shortcut the desktop left without a key would never fire.
        if (given == bound->end() || given->second.isEmpty()) {
            // Closing also clears the bound texts already set in this loop, so no shortcut stays
            // half live.
            CloseSession();
            return false;
        }
        shortcut.bound = given->second;
    }
    return true;
}

bool PortalHotkeys::OpenSession(const std::map<int, QString>& descriptions)
{
    // The first portals with global shortcuts take them only here, in the session's options;
    // later ones ignore them and take them from BindShortcuts.
    QList<PortalShortcut> all;
    for (const auto& [id, shortcut] : shortcuts_) {
        const auto description = descriptions.find(id);
        all.append(PortalShortcut{
            shortcut.shortcutId,
            {{QStringLiteral("description"),
              description == descriptions.end() ? shortcut.trigger : description->second},
             {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    }
    // The fixed session_handle_token lets the desktop recognise the session across runs; this list
    // holds every registered shortcut, not only missing ones.
    const std::optional<QVariantMap> results =
        Request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), QString::fromLatin1(SessionToken)},
                 {QStringLiteral("shortcuts"), QVariant::fromValue(all)}});
    if (!results)
        return false;
    const QVariant handle = results->value(QStringLiteral("session_handle"));
    // A string by the interface's description; some portals send an object path.
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    // An empty handle counts as failure, so later calls never use an empty session path.
    return !session_.isEmpty();
}

void PortalHotkeys::CloseSession()
{
    // Cleared even without a session, so BoundKeyText and OnActivated treat every shortcut as not
    // live.
    for (auto& [id, shortcut] : shortcuts_)
        shortcut.bound.clear();
    if (session_.isEmpty())
        return;
    // The reply to Close is not checked; session_ is cleared whatever it returns.
    bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(kService), session_,
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")),
              QDBus::Block, patienceMs_);
    session_.clear();
}

// Maps each shortcut id the session already has to its trigger description; nullopt when the
// request fails, is cancelled or times out.
std::optional<std::map<QString, QString>> PortalHotkeys::ListShortcuts()
{
    const std::optional<QVariantMap> results = Request(
        QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {});
    if (!results)
        return std::nullopt;
    std::map<QString, QString> bound;
    for (const PortalShortcut& shortcut : ShortcutsOf(results->value(QStringLiteral("shortcuts"))))
        bound[shortcut.id] =
            shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    return bound;
}

std::optional<QVariantMap> PortalHotkeys::Request(const QString& method, QList<QVariant> arguments,
                                                  QVariantMap options)
{
    // Each request gets a fresh token; the third gives "pavlune_3".
    const QString token = QStringLiteral("pavlune_%1").arg(++requestCount_);
    options.insert(QStringLiteral("handle_token"), token);
    // The request's path follows from the token, so its answer is listened for before the call
    // that may send it.
    const QString sender = bus_.baseService().mid(1).replace(u'.', u'_');
    QString path =
        QStringLiteral("%1/request/%2/%3").arg(QString::fromLatin1(kPath), sender, token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const auto listen = [&](const QString& at) {
        return bus_.connect(QString::fromLatin1(kService), at, requestInterface,
                            QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
    };
    const auto stopListening = [&](const QString& at) {
        bus_.disconnect(QString::fromLatin1(kService), at, requestInterface,
                        QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
    };
    // Cleared before listening so an answer left from an earlier request is not taken for this
    // one.
    response_.reset();
    listen(path);

    QDBusMessage call = PortalCall(QString::fromLatin1(kInterface), method);
    arguments.append(options);
    call.setArguments(arguments);
    // Blocks up to patienceMs_ for the immediate reply, which carries only the request handle; the
    // results come later in Response.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, patienceMs_);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(path);
        return std::nullopt;
    }
    const QString handle = reply.arguments().first().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        // A portal older than the fixed request paths names its own.
        stopListening(path);
        path = handle;
        listen(path);
    }
    if (!response_) {
        // The nested loop ends on the answer (OnResponse quits it through waiting_), at the
        // deadline, or when this object is destroyed; user input events wait until it ends.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &PortalHotkeys::destroyed, &loop, &QEventLoop::quit);
        // Set only while exec runs, so OnResponse quits only a running loop.
        waiting_ = &loop;
        deadline.start(patienceMs_);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waiting_ = nullptr;
    }
    stopListening(path);
    // Response code 0 is success; any other code, or no answer at all, gives nullopt.
    if (!response_ || response_->first != 0)
        return std::nullopt;
    return response_->second;
}

void PortalHotkeys::OnResponse(uint response, const QVariantMap& results)
{
    // Stored even when no loop waits, so an answer that arrives before the wait starts is found by
    // Request's check.
    response_ = std::pair(response, results);
    if (waiting_)
        waiting_->quit();
}

void PortalHotkeys::OnActivated(const QDBusObjectPath& session, const QString& shortcut,
                                qulonglong timestamp, const QVariantMap& options)
{
    (void)timestamp;
    (void)options;
    // Activations from another session, or while none is open and session_ is empty, are dropped.
    if (session.path() != session_)
        return;
    for (const auto& [id, registered] : shortcuts_) {
        // Only live shortcuts fire; ids registered with the same key share a shortcut id and each
        // emit.
        if (registered.shortcutId == shortcut && !registered.bound.isEmpty())
            emit HotkeyPressed(id);
    }
}

}  // namespace platform
