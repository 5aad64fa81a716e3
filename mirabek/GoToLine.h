#pragma once

class QWidget;

namespace editor {
class TEditor;
}

namespace mirabek {

// Asks for a line number (1 to the number of lines, the caret's line offered) and puts the
// caret at the start of that line, in view. Cancelling changes nothing.
void GoToLine(editor::TEditor* editor, QWidget* parent);

}  // namespace mirabek
