#pragma once

#include <optional>

namespace appsupport {

// Answers --help (prints usage) and --version (prints "<programName> <file version>") before
// the application object exists, so neither needs a display. Arguments after "--" are not
// looked at. Returns the exit status when one of the two was given, else nothing.
std::optional<int> AnswerInformationOptions(int argc, char** argv, const char* programName,
                                            const char* usage);

}  // namespace appsupport
