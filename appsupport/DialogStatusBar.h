#pragma once

#include <QStatusBar>

namespace appsupport {

// A dialog's status bar that shows the long hint (status tip) of the control under the mouse,
// as a main window's status bar does: the dialog's status-tip events end up here.
class DialogStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit DialogStatusBar(QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace appsupport
