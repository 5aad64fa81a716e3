/*
 * Keeps one Pavlune per session and carries requests from later starts to it. Claim uses the
 * session bus when connected, exporting this object's scriptable slots and taking the app id's
 * name without queueing. Only without a bus connection does it fall back to a local socket, which
 * it takes only when no live instance answers a ping there. The static Ask calls make the same
 * bus-or-socket choice, so both sides must agree on whether a session bus is reachable. Both paths
 * end in Activate and Convert, which forward to the activate and convert callbacks the owner sets.
 */
#include "pavlune/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace pavlune {
namespace {

// Path under which Claim exports this object and BusCall addresses it; the service and interface
// names are both AppId.
constexpr const char* kObjectPath = "/org/example/kestrino/pavlune";
// A conversion waits for the clipboard's owner for a while; the command waits longer than that.
constexpr int kAnswerPatienceMs = 20000;

// Only builds the call; the caller adds arguments and sends it.
QDBusMessage BusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstance::AppId),
                                          QString::fromLatin1(kObjectPath),
                                          QString::fromLatin1(SingleInstance::AppId), method);
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{}

SingleInstance::~SingleInstance()
{
    // The name is released only when Claim took it; a socket server goes away with server_.
    if (onBus_)
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(AppId));
}

QString SingleInstance::SocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // RuntimeLocation can be empty, so the temp folder is the fallback.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // One per display: a user may run an X server and a Wayland compositor side by side.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    // A slash in the display name would split the path. Example: DISPLAY ":0" and uid 1000 give
    // "<folder>/org.example.kestrino.pavlune-1000-:0.socket".
    display.replace(u'/', u'_');
    return QStringLiteral("%1/%2-%3-%4.socket")
        .arg(folder, QString::fromLatin1(AppId))
        .arg(getuid())
        .arg(display);
}

bool SingleInstance::Claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The object is registered before the name is taken, so a caller that sees the name also
        // finds the object.
        if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
                                QDBusConnection::ExportScriptableSlots))
            return false;
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(QString::fromLatin1(AppId),
                                             QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        // With DontQueueService and DontAllowReplacement, a name already held gives a reply other
        // than ServiceRegistered rather than a place in the queue; an invalid reply, a bus error,
        // also counts as not claimed.
        onBus_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        // Withdrawn so this process does not serve calls on the path without owning the name.
        if (!onBus_)
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return onBus_;
    }
    return ListenOnSocket();
}

bool SingleInstance::ListenOnSocket()
{
    // Any answer counts as a live instance; "ping" matches no request in AnswerSocket, so a live
    // instance answers with an empty line, which still has a value.
    if (AskSocket(QStringLiteral("ping")))
        return false;
    // Nobody answers: whatever socket file is left belongs to an instance that ended.
    const QString path = SocketPath();
    // Removes the stale socket file, without which listen would fail with the address in use.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    // Only the same user can connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        return false;
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::AnswerSocket);
    return true;
}

void SingleInstance::AnswerSocket()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // Waits for a whole line; a partial one stays buffered until the next readyRead.
            if (!client->canReadLine())
                return;
            const QString request = QString::fromUtf8(client->readLine()).trimmed();
            QString answer;
            if (request == QLatin1String("activate")) {
                Activate();
            } else if (request.startsWith(QLatin1String("convert "))) {
                // mid(8) drops "convert "; "convert 3" gives 3, and text that is not a number
                // gives 0.
                answer = Convert(request.mid(8).toInt());
            }
            // Newlines in a message become spaces so the answer stays the one line AskSocket
            // reads; "activate" and unknown requests get an empty line.
            client->write(answer.toUtf8().replace('\n', ' ') + '\n');
            client->flush();
            // Disconnecting fires disconnected, which schedules the client's deletion.
            client->disconnectFromServer();
        });
    }
}

void SingleInstance::Activate()
{
    // With no callback set, the request is answered but does nothing.
    if (activate)
        activate();
}

QString SingleInstance::Convert(int position)
{
    // With no callback, the answer is empty, the same as a finished conversion.
    return convert ? convert(position) : QString();
}

std::optional<QString> SingleInstance::AskSocket(const QString& request)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    // One second to connect; no server there yields nothing, which ListenOnSocket takes as no
    // instance.
    if (!socket.waitForConnected(1000))
        return std::nullopt;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(1000))
        return std::nullopt;
    // Loops because data can arrive in pieces; each wait may take up to kAnswerPatienceMs, so the
    // whole wait can be longer.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerPatienceMs))
            return std::nullopt;
    }
    return QString::fromUtf8(socket.readLine()).trimmed();
}

bool SingleInstance::AskToActivate()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An error reply, including no owner of the name or a timeout, is not a ReplyMessage and gives
    // false.
    if (bus.isConnected())
        return bus.call(BusCall(QStringLiteral("Activate"))).type() == QDBusMessage::ReplyMessage;
    return AskSocket(QStringLiteral("activate")).has_value();
}

std::optional<QString> SingleInstance::AskToConvert(int position)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Checked first so that no running instance gives nothing rather than an error message.
        if (!bus.interface()->isServiceRegistered(QString::fromLatin1(AppId)).value())
            return std::nullopt;
        QDBusMessage call = BusCall(QStringLiteral("Convert"));
        call << position;
        // Blocks for up to 20 seconds, longer than a conversion waits for the clipboard's owner.
        const QDBusReply<QString> reply = bus.call(call, QDBus::Block, kAnswerPatienceMs);
        // It runs, so it is not done behind its back.
        if (!reply.isValid())
            return QStringLiteral("起動中の Pavlune が応答しません (%1)")
                .arg(reply.error().message());
        // Empty when the conversion finished, else the instance's message.
        return reply.value();
    }
    // No instance on the socket gives nothing; otherwise its answer line.
    return AskSocket(QStringLiteral("convert %1").arg(position));
}

}  // namespace pavlune
