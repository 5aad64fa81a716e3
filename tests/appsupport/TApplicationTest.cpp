/*
 * Tests TApplication's error handling, using the one TApplication that main builds on the
 * offscreen platform. An exception that escapes an event handler must be shown once in a critical
 * message box titled with the display name, with the loop still running afterwards. One thrown
 * while the main window is built must be shown and make Run return 1.
 */
#include "appsupport/TApplication.h"

#include "platform/Exception.h"

#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using appsupport::TApplication;

namespace {

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int count = 0;
};

// Closes every message box the error display opens, noting what it showed.
class BoxWatcher : public QObject {
public:
    BoxWatcher()
    {
        // Polls every 10 ms because the box runs its own loop; accepting it lets the code that
        // showed it return, and count records how many boxes appeared.
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.title = box->windowTitle();
                shown.text = box->text();
                shown.icon = box->icon();
                ++shown.count;
                box->accept();
            }
        });
        timer_.start(10);
    }
    ShownBox shown;

private:
    QTimer timer_;
};

// An object whose handler of a posted event throws.
class Thrower : public QObject {
public:
    std::function<void()> action;
    bool event(QEvent* event) override
    {
        // The exception leaves event() before QObject::event is reached, escaping through the
        // event dispatch.
        if (event->type() == QEvent::User)
            action();
        return QObject::event(event);
    }
};

TEST(TApplication, ExceptionEscapingAHandlerIsShownAndTheLoopGoesOn)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Pavlune"));
    struct Case {
        std::function<void()> raise;
        QString message;
    };
    // Covers both a platform exception, shown by its message, and a standard exception, shown by
    // its what() text.
    for (const Case& c : {
             Case{[] { throw platform::Exception(QStringLiteral("クリップボードを開けません")); },
                  QStringLiteral("クリップボードを開けません")},
             Case{[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
         }) {
        BoxWatcher watcher;
        Thrower thrower;
        thrower.action = c.raise;
        bool afterwards = false;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // The 200 ms timer ends the loop, and afterwards becomes true only if the loop still ran
        // after the handler threw.
        QTimer::singleShot(200, [&] {
            afterwards = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        EXPECT_TRUE(afterwards);
        EXPECT_EQ(watcher.shown.count, 1);
        EXPECT_EQ(watcher.shown.title, QStringLiteral("Pavlune"));
        EXPECT_EQ(watcher.shown.text, c.message);
        EXPECT_EQ(watcher.shown.icon, QMessageBox::Critical);
    }
}

TEST(TApplication, FailureWhileBuildingTheMainWindowIsShownAndEndsWithStatusOne)
{
    BoxWatcher watcher;
    // The cast holds because main constructs a TApplication before any test runs.
    auto* application = static_cast<TApplication*>(QCoreApplication::instance());
    const int status = application->Run(
        [] { throw platform::Exception(QStringLiteral("設定ファイルを読めません")); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(watcher.shown.count, 1);
    EXPECT_EQ(watcher.shown.text, QStringLiteral("設定ファイルを読めません"));
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before the application object exists, since the platform is chosen when that object is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    // The boxes shown are the only windows: closing one must not end the loop under test.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
