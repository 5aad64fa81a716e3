// Built twice, carrying Mirabek's or Pavlune's version information (KESTRINO_TEST_PROGRAM).
#include "appsupport/TFormMirabekAboutBox.h"
#include "AboutBoxTestApp.h"
#include "appsupport/TkAppInfo.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace appsupport;

namespace {

const QString Copyright = QStringLiteral("Copyright (C) 2026 The Kestrino developers");

struct ProgramValues {
    QString productName;
    QString fileVersion;
    QString description;
    QString companyName;
};

// Picks the row named by KESTRINO_TEST_PROGRAM. If that name is not in the map, map::at throws
// std::out_of_range at the first use, instead of the tests comparing against empty values. The map
// is built once, on the first call.
const ProgramValues& Expected()
{
    static const std::map<QString, ProgramValues> programs = {
        {QStringLiteral("Mirabek"),
         {QStringLiteral("Mirabek"), QStringLiteral("1.5.0.0"),
          QStringLiteral("文字の変換を行うソフトです。"), QString()}},
        {QStringLiteral("Pavlune"),
         {QStringLiteral("Pavlune"), QStringLiteral("1.6.0.0"),
          QStringLiteral("クリップボードの文字列を変換します。"),
          QStringLiteral("The Kestrino developers")}},
    };
    return programs.at(QStringLiteral(KESTRINO_TEST_PROGRAM));
}

// Receives the addresses the about box hands to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each address given to open, in order of arrival; the click test expects exactly one.
    QList<QUrl> opened;
public slots:
    // The handler is registered by the slot name "open", so renaming this slot breaks the routing.
    void open(const QUrl& url) { opened.append(url); }
};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OffscreenApplication();
        // Runs before each test so that the ProductName label shows the program's product name. A
        // test may set its own display name after this.
        QGuiApplication::setApplicationDisplayName(Expected().productName);
    }
};

}  // namespace

TEST_F(AboutBoxTest, TheExecutableCarriesItsVersionValues)
{
    const TkAppInfo info;
    // The high 16 bits are the code page and the low 16 bits the language: 0x03A40411 holds 0x03A4
    // and 0x0411, the pair that TkAppInfoTest writes as the table name "041103A4".
    EXPECT_EQ(info.Translation, 0x03A40411u);
    const std::pair<TVersionValue, QString> values[] = {
        {TVersionValue::Comments, QString()},
        {TVersionValue::CompanyName, Expected().companyName},
        {TVersionValue::FileDescription, Expected().description},
        {TVersionValue::FileVersion, Expected().fileVersion},
        {TVersionValue::InternalName, QString()},
        {TVersionValue::LegalCopyright, Copyright},
        {TVersionValue::LegalTradeMarks, QString()},
        {TVersionValue::OriginalFilename, QString()},
        {TVersionValue::PrivateBuild, QString()},
        {TVersionValue::ProductName, Expected().productName},
        {TVersionValue::ProductVersion, QStringLiteral("1.0.0.0")},
    };
    // Streaming the kind as a number names the entry that failed, because the loop checks all of
    // them.
    for (const auto& [kind, expected] : values)
        EXPECT_EQ(info.GetValue(kind), expected) << static_cast<int>(kind);
}

TEST_F(AboutBoxTest, ShowsTheTitleVersionCopyrightAndDescription)
{
    TFormMirabekAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
    const std::pair<const char*, QString> labels[] = {
        {"ProductName", Expected().productName},
        {"Version", Expected().fileVersion},
        {"Copyright", Copyright},
        {"Comments", Expected().description},
    };
    for (const auto& [name, text] : labels) {
        // Labels are found by object name. ASSERT_NE leaves the whole test, so a missing label
        // skips the checks of the labels after it.
        const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
    // These widgets are only required to exist; their contents are not checked.
    for (const char* name : {"Panel1", "ProgramIcon", "LabelURL", "OKButton"})
        EXPECT_NE(box.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    // The description label is checked for its width and for wrapping, so a long description
    // breaks into lines instead of running on one line.
    EXPECT_EQ(box.Comments->width(), 265);
    EXPECT_TRUE(box.Comments->wordWrap());
}

TEST_F(AboutBoxTest, TheFirstLabelIsTheApplicationTitleNotTheProductName)
{
    // This overrides the name that SetUp set, showing that the first label follows the application
    // display name rather than the ProductName version value.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("別の題名"));
    TFormMirabekAboutBox box(nullptr);
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("別の題名"));
}

TEST_F(AboutBoxTest, TheProgramIconIsDrawn)
{
    TFormMirabekAboutBox box(nullptr);
    const QImage icon = box.ProgramIcon->pixmap().toImage();
    // A null image means the label was given no pixmap at all.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(box.ProgramIcon->size(), QSize(32, 32));
    // Counts fully opaque pixels and needs more than half of them: for a 32×32 image, more than
    // 512 of 1024.
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            opaque += qAlpha(icon.pixel(x, y)) == 255;
    EXPECT_GT(opaque, icon.width() * icon.height() / 2);
}

TEST_F(AboutBoxTest, ClickingTheAddressOpensItInTheBrowser)
{
    UrlRecorder recorder;
    // Routes https addresses to the recorder instead of a browser. The handler is removed straight
    // after the click, before any ASSERT can leave the test, so it never points at a destroyed
    // recorder.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    TFormMirabekAboutBox box(nullptr);
    // Shown so that the click lands on a visible label, and so that the final check can see the
    // click did not close the box.
    box.show();
    EXPECT_EQ(box.LabelURL->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(box.LabelURL->font().underline());

    QTest::mouseClick(box.LabelURL, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    ASSERT_EQ(recorder.opened.size(), 1);
    // The address that was opened is the label's own text.
    EXPECT_EQ(recorder.opened.front(), QUrl(box.LabelURL->text()));
    EXPECT_TRUE(box.isVisible());
}

TEST_F(AboutBoxTest, OkIsTheDefaultButtonAndClosesTheBox)
{
    TFormMirabekAboutBox box(nullptr);
    EXPECT_TRUE(box.OKButton->isDefault());
    // exec() runs its own event loop and only returns once the dialog closes, so the key press is
    // queued with a zero timer to arrive inside that loop. Return presses the default button,
    // which accepts the dialog.
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

#include "TFormMirabekAboutBoxTest.moc"
