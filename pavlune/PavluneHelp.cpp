/*
 * Builds Pavlune's help book: its callback maps help context 6 to the general-settings page, 7 to
 * the task-types page, and every other context to the index page.
 */
#include "pavlune/PavluneHelp.h"

namespace pavlune {

appsupport::HelpBook PavluneHelpBook()
{
    return {QStringLiteral("Pavlune ヘルプ"), [](int context) {
                switch (context) {
                case 6:
                    return QUrl(QStringLiteral("qrc:/help/pavlune/general.html"));
                case 7:
                    return QUrl(QStringLiteral("qrc:/help/pavlune/tasktypes.html"));
                default:
                    return QUrl(QStringLiteral("qrc:/help/pavlune/index.html"));
                }
            }};
}

}  // namespace pavlune
