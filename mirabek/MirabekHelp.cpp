#include "mirabek/MirabekHelp.h"

namespace mirabek {

QUrl HelpPageOfContext(int /*context*/)
{
    // The help command asks for context 1 only; the front page links to the rest.
    return QUrl(QStringLiteral("qrc:/help/mirabek/index.html"));
}

appsupport::HelpBook MirabekHelpBook()
{
    return {QStringLiteral("Mirabek ヘルプ"), HelpPageOfContext};
}

}  // namespace mirabek
