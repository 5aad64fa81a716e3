/*
 * Scans the arguments up to the first "--" and answers the first of --help or --version it meets,
 * printing to stdout; anything after that match is not looked at.
 */
#include "appsupport/InformationOptions.h"

#include "appsupport/TkAppInfo.h"

#include <cstdio>
#include <cstring>

namespace appsupport {

std::optional<int> AnswerInformationOptions(int argc, char** argv, const char* programName,
                                            const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // Reading the version information throws when the executable carries none; that is
            // reported on stderr with exit status 1 instead.
            try {
                const TkAppInfo info;
                std::printf("%s %s\n", programName,
                            info.GetValue(TVersionValue::FileVersion).toUtf8().constData());
                return 0;
            } catch (...) {
                std::fprintf(stderr, "%s: バージョン情報を取得できません\n", programName);
                return 1;
            }
        }
    }
    return std::nullopt;
}

}  // namespace appsupport
