/*
 * Builds modal message boxes on the stack, puts Japanese captions on their standard buttons, and
 * runs them with exec; the confirmation returns the standard button chosen.
 */
#include "appsupport/MessageBoxes.h"

#include <QAbstractButton>

#include <utility>

namespace appsupport {

QMessageBox::StandardButton AskConfirmation(QWidget* parent, const QString& message,
                                            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), message, buttons, parent);
    const std::pair<QMessageBox::StandardButton, const char16_t*> captions[] = {
        {QMessageBox::Yes, u"はい(&Y)"},
        {QMessageBox::No, u"いいえ(&N)"},
        {QMessageBox::Cancel, u"キャンセル"}};
    // button() gives null for a standard button the box was not built with, so only the buttons
    // asked for get a caption; with Yes|No, Cancel is skipped.
    for (const auto& [button, caption] : captions) {
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf16(caption));
    }
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                              : QMessageBox::No);
    // exec returns the StandardButton value of the standard button pressed, so the cast hands it
    // straight back.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowWarning(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), message, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

}  // namespace appsupport
