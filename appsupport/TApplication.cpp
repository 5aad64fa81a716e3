/*
 * Routes Qt's event dispatch and the main-window build through one exception guard: notify and Run
 * both pass their work to ShowingExceptions, which catches, shows a critical box and reports
 * failure.
 */
#include "appsupport/TApplication.h"

#include "platform/Exception.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <exception>

namespace appsupport {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{}

bool TApplication::ShowingExceptions(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const platform::Exception& error) {
        ShowException(error.Message());
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Not one of ours: shown like an exception without a message.
        ShowException(QString());
    }
    return false;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    // If the handler throws, result stays false, so the event counts as not handled.
    ShowingExceptions([&] { result = QApplication::notify(receiver, event); });
    return result;
}

int TApplication::Run(const std::function<void()>& buildMainWindow)
{
    if (!ShowingExceptions(buildMainWindow))
        return 1;
    return exec();
}

void TApplication::ShowException(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, applicationDisplayName(), message, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

}  // namespace appsupport
