#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace pavlune {

// One Pavlune per session: the first one owns the app id's name on the session bus, or where no
// session bus runs, a local socket in the runtime folder named after the app id and the display.
// Later starts and the command entry ask that one: to bring its window forward, or to convert.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.kestrino.pavlune")
public:
    static constexpr const char* AppId = "org.example.kestrino.pavlune";

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the session for this process; false when another Pavlune holds it.
    bool Claim();

    // What the running instance does; set before Claim.
    std::function<void()> activate;
    std::function<QString(int position)> convert;

    // Asks the running instance to bring its window forward. False when none answers.
    static bool AskToActivate();
    // Asks the running instance to convert with the entry at a position counted from 1: its
    // answer (empty when done, else the message), or nothing when no instance answers.
    static std::optional<QString> AskToConvert(int position);

public slots:
    Q_SCRIPTABLE void Activate();
    Q_SCRIPTABLE QString Convert(int position);

private:
    static QString SocketPath();
    // Sends one request line over the local socket; the answer line, or nothing.
    static std::optional<QString> AskSocket(const QString& request);
    bool ListenOnSocket();
    void AnswerSocket();

    std::unique_ptr<QLocalServer> server_;
    bool onBus_ = false;
};

}  // namespace pavlune
