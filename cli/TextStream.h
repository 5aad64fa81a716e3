#pragma once

#include "cli/Tasks.h"

#include <QStringView>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// kestrino-conv converts its input as a stream: pieces of a size that stays in the caches are
// read, converted and written one after another, so memory does not grow with the input. Every
// task gives exactly the result of converting the whole input at once.
namespace cli {

// Collects converted text as UTF-8 and hands it to the sink in blocks of at most blockSize
// bytes (four at least), never splitting a character.
class Utf8Output {
public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit Utf8Output(Sink sink, std::size_t blockSize = std::size_t(1) << 17);

    void Append(QStringView text);
    void AppendBytes(const char* bytes, std::size_t size);
    // Room for up to size bytes written in place, then handed back with their end.
    char* Reserve(std::size_t size);
    void Commit(const char* end) { used_ = std::size_t(end - block_.data()); }
    // Hands on what is collected. Throws OutputFailure when the sink refuses.
    void Flush();

private:
    Sink sink_;
    std::vector<char> block_;
    std::size_t used_ = 0;
};

struct OutputFailure {};

// One task applied piece by piece.
class TextStream {
public:
    virtual ~TextStream() = default;

    // Converts the next piece: whole, valid UTF-8 characters. A task may keep the end of a
    // piece back until it sees what follows; `last` says that nothing follows. Throws
    // platform::Exception for input the task cannot convert (a bad escape), with positions
    // counted in the whole input.
    virtual void Put(std::string_view utf8, bool last, Utf8Output& out) = 0;
};

// The stream for a task; nullptr for an unknown task name.
std::unique_ptr<TextStream> TextStreamFor(std::string_view task, Target target);

// The input is not UTF-8: offset counts bytes from the start of the whole input.
struct NotUtf8 {
    std::size_t offset;
};

// Reads raw input bytes in any pieces, keeps a character cut between two of them together,
// checks that the input is UTF-8 and feeds a TextStream.
class Utf8InputStream {
public:
    explicit Utf8InputStream(TextStream& stream, Utf8Output& out, std::size_t blockSize = std::size_t(1) << 17);

    // Room for the next bytes, to be filled and then passed to Commit.
    char* Space() { return buffer_.data() + kept_; }
    std::size_t SpaceSize() const { return buffer_.size() - kept_; }

    // Converts the bytes just placed in Space, and at the end (`last`) whatever is kept back.
    // On bytes that are not UTF-8 it converts what precedes them and throws NotUtf8.
    void Commit(std::size_t size, bool last);

    // Copies bytes in through Space and Commit; for callers that have them in memory.
    void Put(std::string_view bytes, bool last);

    // Converts the whole characters of bytes where they are, before anything is committed; a
    // character cut by their end is left. Returns how many bytes it took. On bytes that are not
    // UTF-8 it converts what precedes them and throws NotUtf8.
    std::size_t Take(std::string_view bytes);

private:
    // Checks and converts whole characters; on bytes that are not UTF-8 it converts what
    // precedes them and throws NotUtf8.
    void Convert(std::string_view bytes, bool last);

    TextStream& stream_;
    Utf8Output& out_;
    std::vector<char> buffer_;
    std::size_t kept_ = 0;      // the start of a character whose other bytes are still to come
    std::size_t consumed_ = 0;  // input bytes before the buffer
};

}  // namespace cli
