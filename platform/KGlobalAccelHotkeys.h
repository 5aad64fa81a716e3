#pragma once

#include "platform/HotkeyService.h"

#include <QDBusConnection>
#include <QString>

#include <map>

namespace platform {

// System-wide hotkeys through KDE's global shortcut service (org.kde.kglobalaccel), which KWin
// runs in a Plasma session: each id is one action of a component of Pavlune's own, set to exactly
// the key asked for. The service refuses a key another component holds, and the refusal is a
// failed registration. Presses arrive as the component's D-Bus signal.
class KGlobalAccelHotkeys : public HotkeyService {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "org.kde.kglobalaccel";

    // True when the service is on the bus.
    static bool Offered(const QDBusConnection& bus);

    // component: the name the service files the actions under (the program's app id).
    KGlobalAccelHotkeys(QDBusConnection bus, QString component, QString friendlyName,
                        QObject* parent = nullptr);
    ~KGlobalAccelHotkeys() override;

    bool Register(int id, unsigned modifiers, std::uint16_t virtualKey) override;
    void Unregister(int id) override;

private slots:
    void OnShortcutPressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    QStringList ActionId(int id) const;
    bool ListenForPresses();

    QDBusConnection bus_;
    QString component_;
    QString friendlyName_;
    bool listening_ = false;
    std::map<QString, int> idsByAction_;
};

}  // namespace platform
