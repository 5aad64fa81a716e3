#pragma once

#include "appsupport/HelpWindow.h"

#include <QUrl>

namespace mirabek {

// The page of a help context; context 1 (and any context without a page of its own) is the
// front page, from which every other page is linked.
QUrl HelpPageOfContext(int context);

// Mirabek's help book, registered once in main with appsupport::HelpWindow::SetBook.
appsupport::HelpBook MirabekHelpBook();

}  // namespace mirabek
