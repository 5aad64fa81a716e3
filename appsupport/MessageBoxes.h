#pragma once

#include <QMessageBox>

class QWidget;

namespace appsupport {

// The standard questions and warnings, in Japanese whatever the system language.

// "確認" with the buttons given (Yes, No and Cancel unless told otherwise), Yes the default;
// returns the button pressed (Cancel, or No without Cancel, for the close box).
QMessageBox::StandardButton
AskConfirmation(QWidget* parent, const QString& message,
                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No |
                                                       QMessageBox::Cancel);

// "警告" with a single OK.
void ShowWarning(QWidget* parent, const QString& message);

}  // namespace appsupport
