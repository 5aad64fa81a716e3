#pragma once

#include "cli/Exit.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// kestrino-conv converts its input as a stream: pieces of a size that stays in the caches are
// read, converted and written one after another, so memory does not grow with the input. Every
// task gives exactly the result of converting the whole input at once.
namespace cli {

class Utf8CharMap;

// Bytes left as they are when made: the pages of a large buffer are touched only as far as a run
// fills it, which a short run never pays for.
class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t size)
        : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size)
    {}
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // A new buffer of at least that size; what the old one held is not kept.
    void Replace(std::size_t size) { *this = ByteBuffer(size); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Collects converted text as UTF-8 and hands it to the sink in blocks of at most blockSize
// bytes (four at least), never splitting a character.
class Utf8Output {
public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    explicit Utf8Output(Sink sink, std::size_t blockSize = std::size_t(1) << 17);

    // Text as UTF-16 units: a surrogate pair is never split, a lone surrogate becomes U+FFFD.
    void Append(std::u16string_view text);
    void AppendBytes(const char* bytes, std::size_t size);
    // Room for up to size bytes written in place, then handed back with their end.
    char* Reserve(std::size_t size);
    void Commit(const char* end) { used_ = std::size_t(end - block_.data()); }
    // Hands on what is collected. Throws OutputFailure when the sink refuses.
    void Flush();

private:
    Sink sink_;
    ByteBuffer block_;
    std::size_t used_ = 0;
};

struct OutputFailure {};

// One task applied piece by piece.
class TextStream {
public:
    virtual ~TextStream() = default;

    // Converts the next piece: whole, valid UTF-8 characters. A task may keep the end of a
    // piece back until it sees what follows; `last` says that nothing follows. Throws for
    // input the task cannot convert (a bad escape), with positions counted in the whole input.
    virtual void Put(std::string_view utf8, bool last, Utf8Output& out) = 0;
};

// A conversion of one character at a time, straight on UTF-8.
class CharMapStream : public TextStream {
public:
    // Converts the first character of the whole text, in place of the map.
    using First = std::function<void(std::string_view character, Utf8Output& out)>;

    explicit CharMapStream(std::shared_ptr<const Utf8CharMap> map, First first = {});

    void Put(std::string_view utf8, bool last, Utf8Output& out) override;

private:
    void Convert(std::string_view utf8, bool last, Utf8Output& out);

    std::shared_ptr<const Utf8CharMap> map_;
    First first_;
    std::string kept_;
};

// The input is not UTF-8: offset counts bytes from the start of the whole input.
struct NotUtf8 {
    std::size_t offset;
};

// Reads raw input bytes in any pieces, keeps a character cut between two of them together,
// checks that the input is UTF-8 and feeds a TextStream.
class Utf8InputStream {
public:
    explicit Utf8InputStream(TextStream& stream, Utf8Output& out,
                             std::size_t blockSize = std::size_t(1) << 17);

    // Room for the next bytes, to be filled and then passed to Commit.
    char* Space() { return buffer_.data() + kept_; }
    std::size_t SpaceSize() const { return buffer_.size() - kept_; }

    // Converts the bytes just placed in Space, and at the end (`last`) whatever is kept back.
    // On bytes that are not UTF-8 it converts what precedes them and throws NotUtf8.
    void Commit(std::size_t size, bool last);

    // Copies bytes in through Space and Commit; for callers that have them in memory.
    void Put(std::string_view bytes, bool last);

private:
    // Checks and converts whole characters; on bytes that are not UTF-8 it converts what
    // precedes them and throws NotUtf8.
    void Convert(std::string_view bytes, bool last);

    TextStream& stream_;
    Utf8Output& out_;
    ByteBuffer buffer_;
    std::size_t kept_ = 0;      // the start of a character whose other bytes are still to come
    std::size_t consumed_ = 0;  // input bytes before the buffer
};

// Converts standard input to standard output through stream, read into one buffer that stays in
// the caches, a regular file too. Returns the fault that ended it, if any; faults of the
// stream's own (a bad escape) are thrown on after what came before is written.
std::optional<Fault> ConvertStandardStreams(TextStream& stream);

}  // namespace cli
