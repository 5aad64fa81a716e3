#pragma once

#include "platform/HotkeyService.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QString>
#include <QVariantMap>

#include <map>
#include <optional>

namespace platform {

// System-wide hotkeys through the desktop's GlobalShortcuts portal. The desktop decides which key
// a shortcut gets (it may ask the user, or keep what the user chose before), so every id is
// declared first and the whole set made live at once in Activate, in a session with a fixed token
// so that the desktop knows it again next time. A shortcut the desktop leaves without a key, or a
// portal without the interface, is a failed registration.
class PortalHotkeys : public HotkeyService {
    Q_OBJECT
public:
    // The session token the desktop remembers the bindings under.
    static constexpr const char* SessionToken = "pavlune";

    // True when the portal on the bus offers global shortcuts.
    static bool Offered(const QDBusConnection& bus);

    // appId: the program's desktop file id, announced to portals that want one.
    // patience: how long one answer of the portal may take (it may be waiting for the user).
    PortalHotkeys(QDBusConnection bus, QString appId, int patienceMs = 60000,
                  QObject* parent = nullptr);
    ~PortalHotkeys() override;

    bool Register(int id, unsigned modifiers, std::uint16_t virtualKey) override;
    void Unregister(int id) override;
    bool Activate(const std::map<int, QString>& descriptions) override;
    QString BoundKeyText(int id) const override;

private slots:
    void OnActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                     const QVariantMap& options);
    void OnResponse(uint response, const QVariantMap& results);

private:
    struct Shortcut {
        QString shortcutId;
        QString trigger;
        QString bound;  // the desktop's description of the key it gave; empty until live
    };

    // Calls a portal method that answers through a request object; the answer's results, or
    // nothing when the call failed, the user cancelled or no answer came in time.
    std::optional<QVariantMap> Request(const QString& method, QList<QVariant> arguments,
                                       QVariantMap options);
    bool OpenSession(const std::map<int, QString>& descriptions);
    void CloseSession();
    std::optional<std::map<QString, QString>> ListShortcuts();

    QDBusConnection bus_;
    QString appId_;
    int patienceMs_;
    QString session_;
    std::map<int, Shortcut> shortcuts_;
    int requestCount_ = 0;
    // The answer of the request being waited for.
    std::optional<std::pair<uint, QVariantMap>> response_;
    QEventLoop* waiting_ = nullptr;
};

}  // namespace platform
