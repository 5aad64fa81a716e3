#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

#include <atomic>
#include <vector>

namespace mirabek {

struct SearchOptions {
    bool matchCase = false;
    bool regularExpression = false;  // QRegularExpression syntax
    bool ignoreKanaWidth = false;    // かな・幅を区別しない
};

// A match inside one line: UTF-16 column and length in the line as it is (not folded).
struct LineMatch {
    int col = 0;
    int length = 0;
    bool operator==(const LineMatch&) const = default;
};

struct DocumentMatch {
    int line = 0;
    int col = 0;
    int length = 0;
    bool operator==(const DocumentMatch&) const = default;
};

class TextSearch;
std::vector<DocumentMatch> FindAllMatches(const std::vector<QString>& lines,
                                          const TextSearch& search,
                                          const std::atomic<bool>* cancel);  // below

// One compiled search: a plain text or a regular expression, optionally matched with hiragana
// and katakana, full and half width treated alike. Immutable once built, so one object may be
// used from several threads at once.
class TextSearch {
public:
    TextSearch(const QString& pattern, const SearchOptions& options);

    // False for an empty pattern or a regular expression that does not compile.
    bool IsValid() const { return valid_; }
    // Why the regular expression does not compile, in Japanese, for the find bar; empty otherwise.
    QString ErrorText() const { return errorText_; }
    const SearchOptions& Options() const { return options_; }

    // Non-overlapping matches of one line, left to right. Empty matches (a regex like "x*") are
    // skipped.
    std::vector<LineMatch> FindInLine(QStringView line) const;

    // The text that replaces `match` (found by FindInLine in `line`): the replacement as typed,
    // or with a regex its captures expanded (\1..\9 and \0 for the whole match; "\\" for a
    // backslash). A backslash before any other character stays as it is.
    QString Replacement(QStringView line, LineMatch match, const QString& replaceWith) const;

private:
    struct FoldedLine;
    friend std::vector<DocumentMatch> FindAllMatches(const std::vector<QString>&, const TextSearch&,
                                                     const std::atomic<bool>*);

    // The matches of one line into `matches` (emptied first); `folded` is scratch space that
    // a caller searching many lines keeps, so that no line allocates.
    void Collect(QStringView line, std::vector<LineMatch>& matches, FoldedLine& folded) const;
    void FindRaw(QStringView text, std::vector<LineMatch>& matches) const;

    SearchOptions options_;
    bool valid_ = false;
    QString errorText_;
    QString pattern_;  // folded when ignoreKanaWidth
    QStringMatcher matcher_;
    std::vector<bool> firstUnits_;  // for a plain pattern, unless matched as typed: the units a
                                    // match can start with
    QRegularExpression regex_;
};

// The canonical form かな・幅を区別しない compares in: kana as full-width hiragana (a kana and
// a following voicing mark of any width become one character where a voiced kana exists),
// every other character with a width pair in half width. Letter case is kept.
QString KanaWidthFolded(QStringView text);

// Every match of lines [0, lines.size()), in order. Safe to run on a worker thread over a
// snapshot; returns early (partial result) as soon as *cancel becomes true.
std::vector<DocumentMatch> FindAllMatches(const std::vector<QString>& lines,
                                          const TextSearch& search,
                                          const std::atomic<bool>* cancel = nullptr);

}  // namespace mirabek
