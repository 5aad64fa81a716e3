#include "platform/KGlobalAccelHotkeys.h"

#include "platform/DesktopKeys.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace platform {
namespace {

constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// setShortcut's flags: the action is present now, and the key given is the one to use rather
// than one the service remembers from an earlier session.
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

QDBusMessage Call(const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(KGlobalAccelHotkeys::ServiceName),
                                          QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface), method);
}

}  // namespace

bool KGlobalAccelHotkeys::Offered(const QDBusConnection& bus)
{
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(ServiceName)).value();
}

KGlobalAccelHotkeys::KGlobalAccelHotkeys(QDBusConnection bus, QString component,
                                         QString friendlyName, QObject* parent)
    : HotkeyService(parent), bus_(std::move(bus)), component_(std::move(component)),
      friendlyName_(std::move(friendlyName))
{}

KGlobalAccelHotkeys::~KGlobalAccelHotkeys()
{
    for (const auto& [action, id] : std::map(idsByAction_))
        Unregister(id);
}

QStringList KGlobalAccelHotkeys::ActionId(int id) const
{
    // Component, action, then the names the desktop's shortcut settings show for them.
    return {component_, QStringLiteral("entry-%1").arg(id), friendlyName_,
            QStringLiteral("%1 の項目 %2").arg(friendlyName_).arg(id + 1)};
}

bool KGlobalAccelHotkeys::ListenForPresses()
{
    if (listening_)
        return true;
    QDBusMessage ask = Call(QStringLiteral("getComponent"));
    ask << component_;
    const QDBusReply<QDBusObjectPath> path = bus_.call(ask);
    if (!path.isValid())
        return false;
    listening_ = bus_.connect(QString::fromLatin1(ServiceName), path.value().path(),
                              QString::fromLatin1(kComponentInterface),
                              QStringLiteral("globalShortcutPressed"), this,
                              SLOT(OnShortcutPressed(QString, QString, qlonglong)));
    return listening_;
}

bool KGlobalAccelHotkeys::Register(int id, unsigned modifiers, std::uint16_t virtualKey)
{
    const std::optional<DesktopKey> key = DesktopKeyFor(modifiers, virtualKey);
    if (!key)
        return false;
    const QStringList actionId = ActionId(id);
    QDBusMessage declare = Call(QStringLiteral("doRegister"));
    declare << actionId;
    const QDBusMessage declared = bus_.call(declare);
    if (declared.type() == QDBusMessage::ErrorMessage)
        return false;

    QDBusMessage set = Call(QStringLiteral("setShortcut"));
    set << actionId << QVariant::fromValue(QList<int>{key->qtKeyCombination})
        << (kSetPresent | kNoAutoloading);
    const QDBusReply<QList<int>> given = bus_.call(set);
    idsByAction_[actionId[1]] = id;
    // The service answers with the keys it actually gave the action: none when another
    // component holds the key.
    // The component is there once it has a key; its presses are listened for from then on.
    if (!given.isValid() || given.value() != QList<int>{key->qtKeyCombination} ||
        !ListenForPresses()) {
        Unregister(id);
        return false;
    }
    return true;
}

void KGlobalAccelHotkeys::Unregister(int id)
{
    const QString action = ActionId(id)[1];
    if (idsByAction_.erase(action) == 0)
        return;
    // Removed, not just set inactive, so that the key is free for other programs.
    QDBusMessage remove = Call(QStringLiteral("unregister"));
    remove << component_ << action;
    bus_.call(remove);
}

void KGlobalAccelHotkeys::OnShortcutPressed(const QString& component, const QString& action,
                                            qlonglong timestamp)
{
    (void)timestamp;
    if (component != component_)
        return;
    const auto found = idsByAction_.find(action);
    if (found != idsByAction_.end())
        emit HotkeyPressed(found->second);
}

}  // namespace platform
