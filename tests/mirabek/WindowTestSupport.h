#pragma once

// What the window tests share: answering the modal windows a command opens from inside their
// own event loop, and a fixture that starts the window with its settings in a sandbox.

#include "mirabek/TFormMain.h"

#include "platform/CodePage.h"
#include "platform/SystemLocale.h"
#include "tests/appsupport/XdgSandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Failures show texts as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// Runs the action on the next modal window of type T, from inside its event loop.
template <typename T>
void WhenModalOf(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

struct SeenBox {
    QString title;
    QString text;
};

// Answers the next message box with the button of that text; then runs next, if given.
inline void Answer(const QString& button, SeenBox* seen = nullptr, std::function<void()> next = {})
{
    WhenModalOf<QMessageBox>([button, seen, next](QMessageBox* box) {
        if (seen)
            *seen = {box->windowTitle(), box->text()};
        if (next)
            next();
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString()
                      << " in: " << box->text().toStdString();
        box->reject();
    });
}

inline void Drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A window per test, its settings in a fresh sandbox and its files in a temporary folder.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files_.isValid());
        platform::SetSystemCodePage(platform::CodePageUtf8);
    }

    QString Path(const QString& name) const { return files_.filePath(name); }

    std::unique_ptr<mirabek::TFormMain> Start(const QStringList& arguments = {})
    {
        auto window = std::make_unique<mirabek::TFormMain>(arguments);
        window->show();
        Drain();  // the command line is opened once the queue has drained
        return window;
    }

    XdgSandbox sandbox_;
    QTemporaryDir files_;
};
