#include "streamrange.h"

#include "sourcefile.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <memory>
#include <string>

namespace suwell {

namespace {

// Large enough for any image dictionary a writer makes; a longer one is
// simply read through qpdf.
constexpr size_t kHeadWindow = 16 << 10;
// The white space a writer puts between the data and "endstream".
constexpr size_t kTailWindow = 256;

std::string ReadWindow(const SourceFile& file, uint64_t offset, size_t size)
{
    std::string bytes(size, '\0');
    const long long got = file.ReadAt(offset, &bytes[0], size);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

bool IsWord(const QPDFTokenizer::Token& token, const char* word)
{
    return token.getType() == QPDFTokenizer::tt_word && token.getValue() == word;
}

// Where the data of the object starting the window begins, within the window.
std::optional<size_t> DataStart(const std::string& head)
{
    auto input = std::make_shared<BufferInputSource>("object", head);
    QPDFTokenizer tokenizer;
    const auto next = [&] { return tokenizer.readToken(input, "object", true, kHeadWindow); };
    if (next().getType() != QPDFTokenizer::tt_integer || next().getType() != QPDFTokenizer::tt_integer ||
        !IsWord(next(), "obj") || next().getType() != QPDFTokenizer::tt_dict_open)
        return std::nullopt;
    // The open dictionaries ('d') and arrays ('a'); each must close in turn.
    std::string open = "d";
    while (!open.empty()) {
        const QPDFTokenizer::Token token = next();
        switch (token.getType()) {
        case QPDFTokenizer::tt_dict_open:
            open += 'd';
            break;
        case QPDFTokenizer::tt_array_open:
            open += 'a';
            break;
        case QPDFTokenizer::tt_dict_close:
        case QPDFTokenizer::tt_array_close:
            if (open.back() != (token.getType() == QPDFTokenizer::tt_dict_close ? 'd' : 'a'))
                return std::nullopt;
            open.pop_back();
            break;
        case QPDFTokenizer::tt_bad:
        case QPDFTokenizer::tt_eof:
            return std::nullopt;
        default:
            break;
        }
    }
    if (!IsWord(next(), "stream"))
        return std::nullopt;
    // "stream" ends where the tokenizer stopped; one LF or CRLF follows.
    const size_t at = static_cast<size_t>(input->tell());
    if (head.compare(at, 1, "\n") == 0)
        return at + 1;
    if (head.compare(at, 2, "\r\n") == 0)
        return at + 2;
    return std::nullopt;
}

bool EndsStream(const std::string& tail)
{
    auto input = std::make_shared<BufferInputSource>("stream end", tail);
    QPDFTokenizer tokenizer;
    if (!IsWord(tokenizer.readToken(input, "stream end", true, kTailWindow), "endstream"))
        return false;
    // A word cut by the window's end may go on in the file.
    return static_cast<size_t>(input->tell()) < tail.size() || tail.size() < kTailWindow;
}

} // namespace

std::optional<FileRange> LocateStreamData(const SourceFile& file, uint64_t objectOffset, uint64_t length)
{
    const std::string head = ReadWindow(file, objectOffset, kHeadWindow);
    const std::optional<size_t> start = DataStart(head);
    if (!start)
        return std::nullopt;
    FileRange range;
    range.offset = objectOffset + *start;
    range.length = length;
    if (range.offset + range.length < range.offset ||
        !EndsStream(ReadWindow(file, range.offset + length, kTailWindow)))
        return std::nullopt;
    return range;
}

} // namespace suwell
