/*
 * Asks for a line number in a modal integer dialog bounded by the document's line count, and puts
 * the caret at column 0 of the chosen line.
 */
#include "mirabek/GoToLine.h"

#include "editor/TEditor.h"

#include <QInputDialog>

namespace mirabek {

void GoToLine(editor::TEditor* editor, QWidget* parent)
{
    const int count = editor->Lines().Count();
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("GoToLineDialog"));
    dialog.setWindowTitle(QStringLiteral("指定行へ移動"));
    dialog.setLabelText(QStringLiteral("行番号 (1 - %1):").arg(count));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, count);
    // Row is 0-based, so it is offered 1-based: row 4 shows as 5.
    dialog.setIntValue(editor->Row() + 1);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The range above keeps the number inside the text, also when typed.
    editor->Core().SetCaret(editor::TextPos{dialog.intValue() - 1, 0});
    editor->setFocus();
}

}  // namespace mirabek
