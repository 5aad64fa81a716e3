/*
 * Tests HelpWindow on the shared offscreen application, against a two-page book written to a
 * temporary folder. It covers showing a context's page under the book's title and reusing the one
 * window, taking as parent a modal dialog that asks for help, and binding no keyboard shortcut.
 */
#include "appsupport/HelpWindow.h"
#include "AboutBoxTestApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

using appsupport::HelpBook;
using appsupport::HelpWindow;

namespace {

// The visible help window, wherever it is parented, or nullptr.
HelpWindow* ShownHelpWindow()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = qobject_cast<HelpWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// A book of two pages written to a temporary folder: context 5 has its own page, every other
// context the front page.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OffscreenApplication();
        ASSERT_TRUE(folder_.isValid());
        WritePage("front.html", "<h1>表紙</h1>");
        WritePage("five.html", "<h1>五番</h1>");
        // SetBook runs in every SetUp and its lambda captures the fixture, so each test's pages
        // come from that test's own folder.
        HelpWindow::SetBook({QStringLiteral("テスト ヘルプ"), [this](int context) {
                                 return QUrl::fromLocalFile(
                                     folder_.filePath(context == 5 ? "five.html" : "front.html"));
                             }});
    }
    void TearDown() override
    {
        if (HelpWindow* window = ShownHelpWindow())
            window->close();
        // Lets the close take effect before the next test, so that test's ShownHelpWindow finds no
        // window left from this one.
        QApplication::processEvents();
    }

    void WritePage(const char* name, const char* body)
    {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The charset meta makes the browser read the non-ASCII headings as UTF-8, which the
        // checks on toPlainText depend on.
        file.write(QByteArray("<html><head><meta charset=\"utf-8\"></head><body>") + body +
                   "</body></html>");
    }

    QTemporaryDir folder_;
};

TEST_F(HelpWindowTest, ShowsThePageOfTheContextUnderTheBooksTitle)
{
    HelpWindow::ShowContext(5);
    HelpWindow* window = ShownHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("テスト ヘルプ"));
    EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("五番")));

    // Asking again reuses the one window and turns its page.
    HelpWindow::ShowContext(1);
    EXPECT_EQ(ShownHelpWindow(), window);
    EXPECT_TRUE(window->Browser->toPlainText().contains(QStringLiteral("表紙")));
}

TEST_F(HelpWindowTest, AskedFromAModalDialogBelongsToThatDialog)
{
    HelpWindow::ShowContext(1);
    ASSERT_NE(ShownHelpWindow(), nullptr);
    // Asked for while no modal dialog is open, the window has no parent.
    EXPECT_EQ(ShownHelpWindow()->parentWidget(), nullptr);

    QDialog dialog;
    QWidget* ownerSeen = nullptr;
    // The timer fires inside dialog.exec's loop while the dialog is modal, and reject then ends
    // exec so the test can go on.
    QTimer::singleShot(0, &dialog, [&] {
        HelpWindow::ShowContext(5);
        if (HelpWindow* window = ShownHelpWindow())
            ownerSeen = window->parentWidget();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(ownerSeen, &dialog);
}

// Each program binds its own help key: in the editor, F1 is a conversion command.
TEST_F(HelpWindowTest, BindsNoKeyOfItsOwn)
{
    HelpWindow::ShowContext(1);
    HelpWindow* window = ShownHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->findChildren<QShortcut*>().isEmpty());
    // Besides QShortcut children, every action's shortcut must be empty; a failure names the
    // offending action by its text.
    for (const QAction* action : window->findChildren<QAction*>())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

}  // namespace
