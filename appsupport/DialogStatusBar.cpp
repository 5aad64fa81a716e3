#include "appsupport/DialogStatusBar.h"

#include <QStatusTipEvent>

namespace appsupport {

DialogStatusBar::DialogStatusBar(QWidget* dialog) : QStatusBar(dialog)
{
    // Status tips travel up to the window, where no status bar of a dialog would see them.
    dialog->installEventFilter(this);
}

bool DialogStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::StatusTip) {
        showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

}  // namespace appsupport
