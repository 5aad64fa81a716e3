/*
 * Keeps one application-wide help book in a function-local static and shows its pages in one help
 * dialog. SetBook replaces the book. ShowContext asks the book's PageOfContext for a URL and loads
 * it into a dialog it reuses, or recreates when the dialog's owner is not the current modal widget
 * (or null when none is modal).
 */
#include "appsupport/HelpWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>

namespace appsupport {
namespace {

// A function-local static, built on first use, so it exists however early SetBook or ShowContext
// is first called.
HelpBook& RegisteredBook()
{
    static HelpBook book;
    return book;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner), Browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(RegisteredBook().Title);
    // The dialog deletes itself when closed; the QPointer in ShowContext then reads null, and the
    // next request builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    resize(560, 480);
}

void HelpWindow::SetBook(HelpBook book)
{
    RegisteredBook() = std::move(book);
}

void HelpWindow::ShowContext(int context)
{
    if (!RegisteredBook().PageOfContext)
        return;
    // Asked from a modal dialog, the window belongs to that dialog, or the dialog would block it.
    static QPointer<HelpWindow> window;
    QWidget* owner = QApplication::activeModalWidget();
    if (window && window->parentWidget() != owner) {
        window->close();
        window = nullptr;
    }
    if (!window)
        window = new HelpWindow(owner);
    window->Browser->setSource(RegisteredBook().PageOfContext(context));
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace appsupport
