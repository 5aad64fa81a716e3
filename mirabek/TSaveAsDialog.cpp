/*
 * A Qt save dialog, forced to the non-native version, with encoding and line-break combo boxes
 * appended to its grid. Each encoding is packed into one int by EncodingKey and stored as the
 * combo item's data. The constructor fills the combos from SaveEncodings plus the document's own
 * encoding, and SelectFormat selects by the same keys. Format unpacks the selected keys and copies
 * every other field from the format given.
 */
#include "mirabek/TSaveAsDialog.h"

#include "mirabek/CodePageNames.h"
#include "platform/CodePage.h"
#include "platform/SystemLocale.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace mirabek {
namespace {

// An encoding as one value in a combo box: the code page, and the mark in the sign.
int EncodingKey(unsigned codePage, bool byteOrderMark)
{
    // A code page n with the mark becomes -n, and without the mark n, so both variants of one code
    // page can be separate items.
    return static_cast<int>(codePage) * (byteOrderMark ? -1 : 1);
}

QComboBox* AddChoice(QFileDialog* dialog, const char* name, const QString& caption)
{
    auto* combo = new QComboBox(dialog);
    combo->setObjectName(QString::fromLatin1(name));
    auto* label = new QLabel(caption, dialog);
    label->setBuddy(combo);
    // Qt's own dialog is a grid: the file name and type rows, each a label and a field.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // rowCount is the next free row, so the second call lands below the first.
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
    }
    return combo;
}

}  // namespace

TSaveAsDialog::TSaveAsDialog(const platform::TextFileFormat& format, QWidget* parent)
    : QFileDialog(parent), format_(format)
{
    // A desktop's own dialog cannot carry the extra choices.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    ComboEncoding = AddChoice(this, "ComboEncoding", QStringLiteral("文字コード(&E):"));
    ComboLineBreak = AddChoice(this, "ComboLineBreak", QStringLiteral("改行コード(&L):"));

    // The system code page is resolved to the actual one, so it matches a listed entry and Format
    // returns a concrete code page.
    if (format_.codePage == platform::CodePageSystem)
        format_.codePage = platform::SystemCodePage();
    std::vector<EncodingChoice> encodings = SaveEncodings();
    const EncodingChoice own{format_.codePage, format_.byteOrderMark};
    if (std::find(encodings.begin(), encodings.end(), own) == encodings.end())
        encodings.push_back(own);
    for (const EncodingChoice& choice : encodings) {
        platform::TextFileFormat shown;
        shown.codePage = choice.codePage;
        shown.byteOrderMark = choice.byteOrderMark;
        ComboEncoding->addItem(EncodingName(shown),
                               EncodingKey(choice.codePage, choice.byteOrderMark));
    }
    const std::pair<platform::LineBreak, const char16_t*> lineBreaks[] = {
        {platform::LineBreak::CrLf, u"CRLF (Windows)"},
        {platform::LineBreak::Lf, u"LF (Linux・macOS)"},
        {platform::LineBreak::Cr, u"CR (古い Mac)"},
    };
    for (const auto& [lineBreak, caption] : lineBreaks)
        ComboLineBreak->addItem(QString::fromUtf16(caption), static_cast<int>(lineBreak));
    SelectFormat(format_.codePage, format_.byteOrderMark, format_.lineBreak);
}

void TSaveAsDialog::SelectFormat(unsigned codePage, bool byteOrderMark,
                                 platform::LineBreak lineBreak)
{
    // A key that is not listed gives index -1, which leaves the combo without a selection.
    ComboEncoding->setCurrentIndex(ComboEncoding->findData(EncodingKey(codePage, byteOrderMark)));
    ComboLineBreak->setCurrentIndex(ComboLineBreak->findData(static_cast<int>(lineBreak)));
}

platform::TextFileFormat TSaveAsDialog::Format() const
{
    // Starts from the stored format, so any field other than the three set below keeps its value.
    platform::TextFileFormat format = format_;
    const int key = ComboEncoding->currentData().toInt();
    // Undoes EncodingKey: -n gives code page n with the mark, and n gives n without it.
    format.codePage = static_cast<unsigned>(key < 0 ? -key : key);
    format.byteOrderMark = key < 0;
    format.lineBreak = static_cast<platform::LineBreak>(ComboLineBreak->currentData().toInt());
    return format;
}

}  // namespace mirabek
