/*
 * Checks how EditorDocument maps flat offsets to line-and-column positions, how it groups edits
 * into undo steps, and how it loads and saves files. Offsets count every line break as two units,
 * whatever kind the input used, and Text() gives the breaks back as CR LF. An offset that falls
 * inside a break or a surrogate pair snaps back to the position before it. Replace calls made
 * between BeginStep and EndStep undo together, and Modified compares the current undo state with
 * the one marked saved. The file cases write raw bytes to a temporary directory, load them, save
 * them and compare the results, including a load that fails and a save the chosen encoding cannot
 * hold.
 */
#include "editor/EditorDocument.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace editor;

TEST(EditorDocumentTest, OffsetsCountLineBreaksAsTwoAndSnapBack)
{
    EditorDocument doc;
    doc.SetText(QStringLiteral(u"ab\r\nc𠮷d\nlast"));
    // "ab" is 2, the CR LF is 2, "c𠮷d" is 4 because the supplementary character takes two UTF-16
    // units, the bare LF still counts 2, and "last" is 4, giving 14.
    EXPECT_EQ(doc.Length(), 2 + 2 + 4 + 2 + 4);
    const struct {
        qsizetype offset;
        TextPos pos;
    } cases[] = {
        {0, {0, 0}},
        {2, {0, 2}},
        {3, {0, 2}} /* inside CR LF */,
        {4, {1, 0}},
        {6, {1, 1}} /* inside the surrogate pair */,
        {7, {1, 3}},
        {8, {1, 4}},
        {10, {2, 0}},
        {14, {2, 4}},
        {999, {2, 4}} /* past the end */,
        {-5, {0, 0}},
    };
    // Each case checks both directions: PosAt must give the expected position, and OffsetOf of
    // that position must map back to it, so a snapped offset such as 3 or 6 lands on a position
    // that is stable.
    for (const auto& c : cases) {
        EXPECT_EQ(doc.PosAt(c.offset), c.pos) << c.offset;
        EXPECT_EQ(doc.PosAt(doc.OffsetOf(c.pos)), c.pos) << c.offset;
    }
    // The span runs from (0,1) to (2,2), and the break that came in as a bare LF reads back as CR
    // LF like the other one.
    EXPECT_EQ(doc.TextBetween({0, 1}, {2, 2}), QStringLiteral(u"b\r\nc𠮷d\r\nla"));
}

TEST(EditorDocumentTest, InsertedLengthCountsEveryBreakKindAsTwo)
{
    // x 1, LF 2, y 1, CR LF 2, z 1 and a lone CR 2 add up to 9; an empty string adds nothing.
    EXPECT_EQ(EditorDocument::InsertedLength(QStringLiteral("x\ny\r\nz\r")), 9);
    EXPECT_EQ(EditorDocument::InsertedLength(QString()), 0);
}

TEST(EditorDocumentTest, UndoAndRedoRestoreTextAcrossLineChanges)
{
    EditorDocument doc;
    doc.SetText(QStringLiteral("one\ntwo\nthree"));
    // The span from (0,1) to (2,2) is removed, and the inserted text splits into three lines at
    // the CR LF and the lone CR, so the Text() that follows shows both as CR LF.
    doc.Replace({0, 1}, {2, 2}, QStringLiteral("X\r\nY\rZ"));
    EXPECT_EQ(doc.Text(), QStringLiteral("oX\r\nY\r\nZree"));
    // The two Replace calls between BeginStep and EndStep form one step, so the first Undo reverts
    // both and reports the caret where the step's first edit began.
    doc.BeginStep();
    doc.Replace({0, 0}, {0, 0}, QStringLiteral(">"));
    doc.Replace({2, 0}, {2, 1}, QString());
    doc.EndStep();
    EXPECT_EQ(doc.Text(), QStringLiteral(">oX\r\nY\r\nree"));
    EXPECT_EQ(doc.Undo().caret, (TextPos{0, 0}));  // where the step began
    EXPECT_EQ(doc.Text(), QStringLiteral("oX\r\nY\r\nZree"));
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("one\r\ntwo\r\nthree"));
    // SetText leaves nothing to undo, and the text it set reads back with CR LF breaks.
    EXPECT_FALSE(doc.CanUndo());
    doc.Redo();
    doc.Redo();
    EXPECT_EQ(doc.Text(), QStringLiteral(">oX\r\nY\r\nree"));
    // The last line is "ree", three units long, so the offset of (2,3) is the end of the document.
    EXPECT_EQ(doc.OffsetOf({2, 3}), doc.Length());
}

TEST(EditorDocumentTest, ModifiedFollowsTheSavedState)
{
    EditorDocument doc;
    int changes = 0;
    // Counts ModifiedChanged signals; the calls below flip the flag six times: set by "a", cleared
    // by SetModified(false), set by "b", cleared by Undo, set by the second Undo, and cleared by
    // Redo.
    QObject::connect(&doc, &EditorDocument::ModifiedChanged, [&](bool) { ++changes; });
    doc.Replace({0, 0}, {0, 0}, QStringLiteral("a"));
    EXPECT_TRUE(doc.Modified());
    doc.SetModified(false);
    doc.Replace({0, 1}, {0, 1}, QStringLiteral("b"));
    EXPECT_TRUE(doc.Modified());
    doc.Undo();
    EXPECT_FALSE(doc.Modified());
    doc.Undo();
    EXPECT_TRUE(doc.Modified());
    doc.Redo();
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(changes, 6);

    // A new edit after undoing past the saved state makes it unreachable.
    doc.Undo();
    // This edit drops the redo branch that held the saved state, so undoing it returns to the
    // empty text while the document stays modified.
    doc.Replace({0, 0}, {0, 0}, QStringLiteral("c"));
    doc.Undo();
    EXPECT_TRUE(doc.Modified());
    doc.SetModified(true);
    EXPECT_TRUE(doc.Modified());
}

TEST(EditorDocumentTest, MergedStepsNeverSwallowTheSavedState)
{
    EditorDocument doc;
    // Both steps are begun with the same argument; marking the document saved between them must
    // keep them apart, so one Undo removes only "b" and lands on the saved text.
    doc.BeginStep(1);
    doc.Replace({0, 0}, {0, 0}, QStringLiteral("a"));
    doc.EndStep();
    doc.SetModified(false);
    doc.BeginStep(1);
    doc.Replace({0, 1}, {0, 1}, QStringLiteral("b"));
    doc.EndStep();
    EXPECT_TRUE(doc.Modified());
    doc.Undo();
    EXPECT_EQ(doc.Text(), QStringLiteral("a"));
    EXPECT_FALSE(doc.Modified());
}

TEST(EditorDocumentTest, FilesRoundTripByteForByte)
{
    QTemporaryDir dir;
    // Each file must come back byte for byte after a load and a save, so the detected encoding,
    // any leading mark, the break kind and the missing final break all have to survive; the empty
    // file must save as no bytes.
    const QByteArray files[] = {
        QByteArray("\xEF\xBB\xBF") + QStringLiteral(u"日本語\r\nテキスト\r\n").toUtf8(),
        QByteArray("\x93\xfa\x96\x7b\x8c\xea\nabc"),        // Windows-31J, LF, no final break
        QByteArray("\xFF\xFE\x42\x30\x0D\x00\x0A\x00", 8),  // UTF-16 LE with a mark
        QByteArray(),
    };
    int n = 0;
    for (const QByteArray& bytes : files) {
        const QString in = dir.filePath(QStringLiteral("in%1.txt").arg(n));
        const QString out = dir.filePath(QStringLiteral("out%1.txt").arg(n++));
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EditorDocument doc;
        doc.LoadFromFile(in);
        EXPECT_FALSE(doc.LoadWasLossy());
        EXPECT_FALSE(doc.Modified());
        doc.SaveToFile(out);
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), bytes) << n;
    }
}

TEST(EditorDocumentTest, FinalBreakGivesAnEmptyLastLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\r\nb\r\n");
    file.close();
    EditorDocument doc;
    doc.LoadFromFile(path);
    // Two breaks give three lines, the last one empty, and Text() rebuilds the trailing break from
    // that empty line.
    ASSERT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc.Text(), QStringLiteral("a\r\nb\r\n"));
}

TEST(EditorDocumentTest, AFailedLoadKeepsTheText)
{
    EditorDocument doc;
    doc.SetText(QStringLiteral("keep"));
    // The path points into a directory that does not exist; the load must throw without touching
    // the document's text.
    EXPECT_ANY_THROW(
        doc.LoadFromFile(QDir::tempPath() + QStringLiteral("/no-such-dir-kestrino/x.txt")));
    EXPECT_EQ(doc.Text(), QStringLiteral("keep"));
}

TEST(EditorDocumentTest, TextTheEncodingCannotHoldIsNotSavedAsQuestionMarks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sjis.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x93\xfa\x96\x7b\r\n");  // 日本, Windows-31J
    file.close();
    EditorDocument doc;
    doc.LoadFromFile(path);
    // The load must detect the format as code page 932 before the encoding checks below mean
    // anything.
    ASSERT_EQ(doc.Format().codePage, 932u);
    EXPECT_TRUE(doc.CanEncode());
    // An emoji inserted after the two characters cannot be held by this format, so SaveToFile must
    // throw before writing and the file must keep its original bytes.
    doc.Replace({0, 2}, {0, 2}, QStringLiteral(u"😀"));
    EXPECT_FALSE(doc.CanEncode());
    EXPECT_THROW(doc.SaveToFile(path), platform::Exception);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x93\xfa\x96\x7b\r\n"));
    file.close();

    platform::TextFileFormat utf8 = doc.Format();
    utf8.codePage = 65001;
    // With only the code page changed, the same text becomes encodable, and the save writes it
    // with the CR LF break it had.
    doc.SetFormat(utf8);
    EXPECT_TRUE(doc.CanEncode());
    doc.SaveToFile(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral(u"日本😀\r\n").toUtf8());
    file.close();

    // Far down a long text, past the first lines looked at.
    platform::TextFileFormat sjis = doc.Format();
    sjis.codePage = 932;
    doc.SetFormat(sjis);
    // The unencodable character comes after 9000 encodable lines, and CanEncode must still find
    // it; replacing it with an encodable one makes the text savable again.
    doc.SetText(QStringLiteral(u"日本\n").repeated(9000) + QStringLiteral(u"😀"));
    EXPECT_FALSE(doc.CanEncode());
    doc.Replace({9000, 0}, doc.End(), QStringLiteral(u"語"));
    EXPECT_TRUE(doc.CanEncode());
}
