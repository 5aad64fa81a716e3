#pragma once

#include "platform/TextFile.h"

#include <QFileDialog>

class QComboBox;

namespace mirabek {

// The save dialog with two more choices below the file name: the encoding with its mark, and
// the line-break style. Both start at the document's own format; an encoding the list does not
// offer is added to it, so the document's own is always there to keep.
class TSaveAsDialog : public QFileDialog {
    Q_OBJECT

public:
    TSaveAsDialog(const platform::TextFileFormat& format, QWidget* parent);

    // The document's format with the encoding, mark and line breaks chosen.
    platform::TextFileFormat Format() const;
    // Selects an encoding and a line-break style, as the user would.
    void SelectFormat(unsigned codePage, bool byteOrderMark, platform::LineBreak lineBreak);

    QComboBox* ComboEncoding;
    QComboBox* ComboLineBreak;

private:
    platform::TextFileFormat format_;
};

}  // namespace mirabek
