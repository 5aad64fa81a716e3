// PortalHotkeys against a stand-in for the desktop's portal on a session bus of the test's own
// (run under dbus-run-session): the behaviours of portals that cannot run here, Debian 12's early
// draft (keys only from the session's options), the standard one where the desktop picks the key
// (GNOME from 48, Plasma from 6.1), one that leaves a key empty, and one without the interface.
#include "platform/PortalHotkeys.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

// Holds the shortcut structure the portal exchanges: an id and a property map.
struct FakeShortcut {
    QString id;
    QVariantMap properties;
};

// This operator and the next only work after registration in Start, which lets QDBusArgument carry
// FakeShortcut and lists of it.
QDBusArgument& operator<<(QDBusArgument& argument, const FakeShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

// This declaration sits outside the namespace so that QVariant::fromValue and qdbus_cast accept
// FakeShortcut.
Q_DECLARE_METATYPE(FakeShortcut)

namespace {

// Registered with SubPath, so calls and request paths below this path also reach the fake portal.
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Draft binds keys from the CreateSession options. Standard binds them in BindShortcuts.
// EmptyTrigger answers BindShortcuts with empty triggers. NoInterface fails both the Properties
// call and every GlobalShortcuts call.
enum class Behaviour { Draft, Standard, EmptyTrigger, NoInterface };

// Answers on a thread of its own, as the client blocks in its calls.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(Behaviour behaviour) : behaviour_(behaviour) {}

    QString introspect(const QString&) const override { return {}; }

    // GlobalShortcuts calls get an immediate reply with a request path, then a Response signal on
    // that path with code 0 and the results. Any Properties call gets the unsigned value 1, and
    // other interfaces get an empty reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            Reply(connection, behaviour_ == Behaviour::NoInterface
                                  ? message.createErrorReply(QDBusError::UnknownInterface, {})
                                  : message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.portal.GlobalShortcuts")) {
            Reply(connection, message.createReply());  // the registry, a session's Close
            return true;
        }
        if (behaviour_ == Behaviour::NoInterface) {
            Reply(connection, message.createErrorReply(QDBusError::UnknownInterface, {}));
            return true;
        }
        // The options map is the last argument of each GlobalShortcuts call handled here.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().last());
        // The request path comes from the caller's unique name and handle_token, so the client can
        // know it before calling: ":1.42" with token "t" gives …/request/1_42/t.
        const QString request = QStringLiteral("%1/request/%2/%3")
                                    .arg(kPortalPath, message.service().mid(1).replace(u'.', u'_'),
                                         options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        // Handler state changes happen under this lock, on the portal's own thread.
        std::lock_guard lock(mutex_);
        if (member == QLatin1String("CreateSession")) {
            ++sessions;
            // A draft portal takes the keys when the session is created, so BindShortcuts is never
            // needed.
            if (behaviour_ == Behaviour::Draft) {
                for (const FakeShortcut& shortcut :
                     ShortcutsIn(options.value(QStringLiteral("shortcuts"))))
                    bound[shortcut.id] = Trigger(shortcut);
            }
            results[QStringLiteral("session_handle")] = session_;
        } else if (member == QLatin1String("ListShortcuts")) {
            // Lists everything bound so far, from earlier sessions too.
            results[QStringLiteral("shortcuts")] = QVariant::fromValue(Bound(bound));
        } else if (member == QLatin1String("BindShortcuts")) {
            ++binds;
            std::map<QString, QString> given;
            // A draft portal ignores BindShortcuts and answers with an empty list.
            if (behaviour_ != Behaviour::Draft) {
                for (const FakeShortcut& shortcut : ShortcutsIn(message.arguments().at(1))) {
                    bindAsked << shortcut.id;
                    given[shortcut.id] =
                        behaviour_ == Behaviour::EmptyTrigger ? QString() : Trigger(shortcut);
                }
                // Range insert leaves existing ids alone, so an earlier trigger is kept.
                bound.insert(given.begin(), given.end());
            }
            // Only the shortcuts of this call are reported back.
            results[QStringLiteral("shortcuts")] = QVariant::fromValue(Bound(given));
        }
        // The reply goes out before the Response signal, in the order the client waits for them.
        Reply(connection, message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << 0u << results;
        QDBusConnection(connection).send(response);
        return true;
    }

    // The desktop's own name for the key: the preferred one, in its words.
    static QString Trigger(const FakeShortcut& shortcut)
    {
        return QStringLiteral("Desktop ") +
               shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
    }

    std::mutex mutex_;
    std::map<QString, QString> bound;  // remembered across sessions, as the desktop does
    // Ids in the order they were asked for, accumulated over all BindShortcuts calls.
    QStringList bindAsked;
    int sessions = 0;
    int binds = 0;
    // Every session gets this same handle, and the test's Activated signal names it.
    QString session_ = QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/pavlune");

private:
    static void Reply(const QDBusConnection& connection, const QDBusMessage& reply)
    {
        QDBusConnection(connection).send(reply);
    }
    // Decodes a list of shortcut structures. This relies on the list type registered in Start.
    static QList<FakeShortcut> ShortcutsIn(const QVariant& value)
    {
        QList<FakeShortcut> shortcuts;
        value.value<QDBusArgument>() >> shortcuts;
        return shortcuts;
    }
    // Reports each binding under trigger_description.
    static QList<FakeShortcut> Bound(const std::map<QString, QString>& bound)
    {
        QList<FakeShortcut> shortcuts;
        for (const auto& [id, trigger] : bound)
            shortcuts.append({id, {{QStringLiteral("trigger_description"), trigger}}});
        return shortcuts;
    }

    Behaviour behaviour_;
};

class PortalHotkeysAgainstFakePortal : public ::testing::Test {
protected:
    // The portal object is moved to the worker thread, and the named "fake" connection is opened
    // there through the anchor. Its calls are therefore answered while the test thread blocks in
    // client calls. The blocking invoke returns only once the object and the service name are on
    // the bus.
    void Start(Behaviour behaviour)
    {
        qDBusRegisterMetaType<FakeShortcut>();
        qDBusRegisterMetaType<QList<FakeShortcut>>();
        portal_ = std::make_unique<FakePortal>(behaviour);
        portal_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [this] {
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                    QStringLiteral("fake"));
                ASSERT_TRUE(bus.registerVirtualObject(kPortalPath, portal_.get(),
                                                      QDBusConnection::SubPath));
                ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            },
            Qt::BlockingQueuedConnection);
    }
    // Functors queued to the anchor run on the worker thread.
    void SetUp() override { anchor_.moveToThread(&thread_); }
    // Start may not have run, or an earlier call may have stopped the thread. The connection is
    // closed on its own thread before the thread quits.
    void TearDown() override
    {
        if (!thread_.isRunning())
            return;
        QMetaObject::invokeMethod(
            &anchor_, [] { QDBusConnection::disconnectFromBus(QStringLiteral("fake")); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // The client uses the default session connection, separate from "fake", so its calls cross the
    // bus.
    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    QThread thread_;
    QObject anchor_;
    std::unique_ptr<FakePortal> portal_;
};

using platform::HotkeyBackend;

TEST_F(PortalHotkeysAgainstFakePortal, DraftPortalTakesTheKeysFromTheSessionAndFiresThem)
{
    Start(Behaviour::Draft);
    ASSERT_TRUE(platform::PortalHotkeys::Offered(Bus()));
    platform::PortalHotkeys hotkeys(Bus(), QStringLiteral("org.example.test"), 5000);
    // The expected texts show virtual-key 0x31 as 1 and 0x74 as F5.
    ASSERT_TRUE(hotkeys.Register(0, HotkeyBackend::ModControl, 0x31));
    ASSERT_TRUE(hotkeys.Register(3, HotkeyBackend::ModControl | HotkeyBackend::ModShift, 0x74));
    ASSERT_TRUE(
        hotkeys.Activate({{0, QStringLiteral("ひらがな")}, {3, QStringLiteral("カタカナ")}}));
    EXPECT_EQ(hotkeys.BoundKeyText(0), QStringLiteral("Desktop CTRL+1"));
    EXPECT_EQ(hotkeys.BoundKeyText(3), QStringLiteral("Desktop CTRL+SHIFT+F5"));
    // Keys came from the session options, so no BindShortcuts call was made.
    EXPECT_EQ(portal_->binds, 0);

    QSignalSpy pressed(&hotkeys, &platform::HotkeyService::HotkeyPressed);
    QDBusMessage activated = QDBusMessage::createSignal(
        kPortalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
        QStringLiteral("Activated"));
    // The arguments are the session handle, the shortcut id the client gave key 3, a number and
    // empty options.
    activated << QVariant::fromValue(QDBusObjectPath(portal_->session_))
              << QStringLiteral("ctrl-shift-f5") << qulonglong(1) << QVariantMap();
    // From the portal's own connection: a signal is taken only from the service listened to.
    QDBusConnection(QStringLiteral("fake")).send(activated);
    // wait runs the event loop, which delivers the incoming signal.
    ASSERT_TRUE(pressed.wait(5000));
    // The first argument of the first emission is the id passed to Register.
    EXPECT_EQ(pressed.first().first().toInt(), 3);
}

TEST_F(PortalHotkeysAgainstFakePortal, StandardPortalBindsOnlyWhatItDoesNotKnowYet)
{
    Start(Behaviour::Standard);
    platform::PortalHotkeys hotkeys(Bus(), QStringLiteral("org.example.test"), 5000);
    ASSERT_TRUE(hotkeys.Register(0, HotkeyBackend::ModControl, 0x31));
    // In the standard flow the desktop learns the keys through BindShortcuts.
    ASSERT_TRUE(hotkeys.Activate({}));
    EXPECT_EQ(hotkeys.BoundKeyText(0), QStringLiteral("Desktop CTRL+1"));
    hotkeys.Unregister(0);
    // Unregistering also drops the bound text.
    EXPECT_TRUE(hotkeys.BoundKeyText(0).isEmpty());

    // Next time only the new key is bound: the desktop would ask its user again for the others.
    ASSERT_TRUE(hotkeys.Register(0, HotkeyBackend::ModControl, 0x31));
    ASSERT_TRUE(hotkeys.Register(1, HotkeyBackend::ModAlt, 0x41));
    ASSERT_TRUE(hotkeys.Activate({}));
    // The list accumulates: the first Activate asked for ctrl-1, and the second asked only for
    // alt-a, since ListShortcuts already showed ctrl-1 bound.
    EXPECT_EQ(portal_->bindAsked, (QStringList{QStringLiteral("ctrl-1"), QStringLiteral("alt-a")}));
    // Each Activate opens a new session.
    EXPECT_EQ(portal_->sessions, 2);
}

TEST_F(PortalHotkeysAgainstFakePortal, AKeyLeftEmptyOrAPortalWithoutTheInterfaceFails)
{
    for (const Behaviour behaviour : {Behaviour::EmptyTrigger, Behaviour::NoInterface}) {
        // The previous portal is stopped here so Start can bring up one with the next behaviour.
        // The fixture's own TearDown stops the last one.
        TearDown();
        Start(behaviour);
        // Offered is false only when the Properties call fails.
        EXPECT_EQ(platform::PortalHotkeys::Offered(Bus()), behaviour != Behaviour::NoInterface);
        platform::PortalHotkeys hotkeys(Bus(), QStringLiteral("org.example.test"), 5000);
        ASSERT_TRUE(hotkeys.Register(0, HotkeyBackend::ModControl, 0x31));
        // One empty trigger is enough for Activate to fail, and no text is kept for the key.
        EXPECT_FALSE(hotkeys.Activate({}));
        EXPECT_TRUE(hotkeys.BoundKeyText(0).isEmpty());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // D-Bus and QSignalSpy's wait need an application object, so it is created before any test
    // runs.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
