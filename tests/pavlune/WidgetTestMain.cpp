/*
 * Runs the widget tests offscreen inside the application object, with the application name and
 * help book set before any test starts.
 */
#include "appsupport/HelpWindow.h"
#include "appsupport/TApplication.h"
#include "pavlune/PavluneHelp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    appsupport::TApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pavlune"));
    appsupport::HelpWindow::SetBook(pavlune::PavluneHelpBook());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
