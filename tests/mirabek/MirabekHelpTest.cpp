/*
 * Checks the bundled help against the program in three ways. It walks the help pages breadth-first
 * from the front page and checks that every same-scheme link leads to a page and anchor that
 * exist. It runs each example row of the conversions table through the library function for that
 * command and compares the results. It checks that every icon SVG is valid, uses a 0,0,16,16 view
 * box and has no text element. main forces the offscreen platform before the QGuiApplication
 * exists, so the tests need no display.
 */
#include "mirabek/MirabekHelp.h"

#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/LocaleMapping.h"
#include "platform/SystemLocale.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// An unopenable file gives an empty string, and callers treat empty as missing, so an existing but
// empty page also fails.
QString ResourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Only the URL path is kept and prefixed with ':'; for example, path
// /help/mirabek/conversions.html becomes :/help/mirabek/conversions.html, and the scheme, host and
// fragment are dropped.
QString ResourceOf(const QUrl& page)
{
    return QLatin1Char(':') + page.path();
}

// Reduces cell markup to the text a reader sees, so entities and tags do not take part in the
// comparison.
QString PlainOf(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

// Every page reachable from the front page: each exists, and each link inside the help leads to
// a page (and an anchor) that exists.
TEST(MirabekHelp, EveryLinkFromTheFrontPageLeadsToAnExistingPage)
{
    // Context 1 is the front page, and the free function and the help book must agree on it.
    const QUrl front = mirabek::HelpPageOfContext(1);
    EXPECT_EQ(mirabek::MirabekHelpBook().PageOfContext(1), front);
    // seen is keyed by path without fragment, so a page linked under several anchors is queued
    // only once.
    QList<QUrl> queue{front};
    QSet<QString> seen{front.path()};
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    while (!queue.isEmpty()) {
        const QUrl page = queue.takeFirst();
        const QString html = ResourceText(ResourceOf(page));
        ASSERT_FALSE(html.isEmpty()) << page.toString().toStdString();
        for (const auto& match : link.globalMatch(html)) {
            // Relative hrefs resolve against the current page; a link with another scheme leaves
            // the help and is skipped.
            const QUrl target = page.resolved(QUrl(match.captured(1)));
            if (target.scheme() != page.scheme())
                continue;
            // Every target is read again, even one already seen, so that its anchor can be
            // checked.
            const QString targetHtml = ResourceText(ResourceOf(target));
            ASSERT_FALSE(targetHtml.isEmpty())
                << match.captured(1).toStdString() << " in " << page.path().toStdString();
            if (target.hasFragment()) {
                // An anchor counts only when written exactly as id="name" in the target page.
                EXPECT_TRUE(targetHtml.contains(QStringLiteral("id=\"%1\"").arg(target.fragment())))
                    << match.captured(1).toStdString();
            }
            if (!seen.contains(target.path())) {
                seen.insert(target.path());
                queue.append(target);
            }
        }
    }
    // Stops the walk from passing trivially; at least five distinct pages, the front page
    // included, must be reached.
    EXPECT_GE(seen.size(), 5);
}

// The examples the help gives are what the commands really do.
TEST(MirabekHelp, EveryConversionExampleIsWhatTheLibraryGives)
{
    // Fixes the system code page before any mapping, so results do not depend on the machine's
    // setting.
    platform::SetSystemCodePage(65001);
    using Conversion = std::function<QString(const QString&)>;
    // Wraps a mapping flag as a one-argument conversion, so flag-based and plain functions share
    // one table.
    const auto mapping = [](std::uint32_t flags) {
        return
            [flags](const QString& text) { return TStringConvertFunction::MapString(text, flags); };
    };
    const std::map<QString, Conversion> commands = {
        {QStringLiteral("ひらがな"), mapping(platform::LCMAP_HIRAGANA)},
        {QStringLiteral("カタカナ"), mapping(platform::LCMAP_KATAKANA)},
        {QStringLiteral("全角文字"), mapping(platform::LCMAP_FULLWIDTH)},
        {QStringLiteral("半角文字"), mapping(platform::LCMAP_HALFWIDTH)},
        {QStringLiteral("小文字"), mapping(platform::LCMAP_LOWERCASE)},
        {QStringLiteral("大文字"), mapping(platform::LCMAP_UPPERCASE)},
        {QStringLiteral("HTMLエスケープ"), StringUtility::HtmlEscape},
        {QStringLiteral("HTMLエスケープ解除"), TStringConvertFunction::ConvHtmlUnescape},
        {QStringLiteral("URLエスケープ"), TStringConvertFunction::ConvUrlEscape},
        {QStringLiteral("URLエスケープ解除"), TStringConvertFunction::ConvUrlUnescape},
        {QStringLiteral("半角カナ→全角"), StringUtility::ToZenkaku},
    };
    const QString html = ResourceText(QStringLiteral(":/help/mirabek/conversions.html"));
    // Captures the first cell (the command) and the fourth and fifth cells (input and expected
    // output), which may carry attributes. A row must sit on one line with no whitespace between
    // tags, since '.' does not match a newline.
    static const QRegularExpression row(QStringLiteral(
        "<tr><td>(.*?)</td><td>.*?</td><td>.*?</td><td[^>]*>(.*?)</td><td[^>]*>(.*?)</td></tr>"));
    QSet<QString> described;
    for (const auto& match : row.globalMatch(html)) {
        const QString command = PlainOf(match.captured(1));
        const auto conversion = commands.find(command);
        // A row naming an unknown command stops the test, so a new help entry needs a new table
        // entry here.
        ASSERT_NE(conversion, commands.end()) << command.toStdString();
        described.insert(command);
        EXPECT_EQ(conversion->second(PlainOf(match.captured(2))), PlainOf(match.captured(3)))
            << command.toStdString();
    }
    // Every command in the table needs at least one example row; repeated rows count once through
    // the set.
    EXPECT_EQ(described.size(), static_cast<qsizetype>(commands.size()));
}

// The pictures draw the same on every machine: valid SVG on a 16 x 16 grid, with no text that
// would need a font.
TEST(MirabekHelp, PicturesAreFontFreeSvgOnASixteenPixelGrid)
{
    int count = 0;
    // Without the Subdirectories flag only the top level of the icons folder is visited.
    for (QDirIterator it(QStringLiteral(":/mirabek/icons")); it.hasNext();) {
        const QString path = it.next();
        ++count;
        const QString svg = ResourceText(path);
        // A text element would be drawn with whatever font the machine has.
        EXPECT_FALSE(svg.contains(QStringLiteral("<text"))) << path.toStdString();
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid()) << path.toStdString();
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 16, 16)) << path.toStdString();
    }
    // Exact count, so adding or removing an icon means changing this number.
    EXPECT_EQ(count, 18);
    // The application picture lies outside the icons folder and is checked only for validity, not
    // for its grid.
    EXPECT_TRUE(QSvgRenderer(QStringLiteral(":/mirabek/mirabek.svg")).isValid());
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
