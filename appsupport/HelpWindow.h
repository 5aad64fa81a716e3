#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QTextBrowser;

namespace appsupport {

// The help a program carries inside itself: the window title and the page of each help context.
struct HelpBook {
    QString Title;
    std::function<QUrl(int context)> PageOfContext;
};

// One help window for the whole application, showing pages of the book the program registered
// at start. It binds no key of its own: each program decides which key, if any, asks for help.
class HelpWindow : public QDialog {
    Q_OBJECT

public:
    // Registers the program's book; called once from main before any help is asked for.
    static void SetBook(HelpBook book);
    // Shows the page of the context in the one help window, creating it on first use.
    // Does nothing while no book is registered.
    static void ShowContext(int context);

    QTextBrowser* Browser;

private:
    explicit HelpWindow(QWidget* owner);
};

}  // namespace appsupport
