#pragma once

#include "cli/CharChanges.h"
#include "cli/TaskConversions.h"

#include <deque>
#include <string>
#include <vector>

namespace cli {

// What a conversion of one character at a time does to each character, asked of it once for
// all of them together.
class ConversionChanges {
public:
    // Every character of the BMP, and the kana with a voicing mark; with Reach::Every, the
    // characters beyond the BMP too, which otherwise are asked one at a time when they come.
    enum class Reach { Bmp, Every };
    // Whether the characters can be asked about in one text, or (for a conversion that changes
    // the first character of a text its own way) only each on its own, which takes longer.
    enum class Asking { Together, Apart };

    ConversionChanges(const Conversion& conversion, Reach reach, Asking asking = Asking::Together);

    // Valid as long as this lives.
    CharChanges Changes() const;

private:
    // Asks about the characters from first to last (but the surrogates) at once.
    void AskAbout(char32_t first, char32_t last);
    std::string_view Keep(const QString& result);

    Conversion conversion_;
    Reach reach_;
    Asking asking_;
    std::deque<std::string> results_;  // which stay where they are as more are added
    std::vector<CharChange> changes_;
    std::vector<KanaJoin> joins_;
};

}  // namespace cli
