#pragma once
// Decoding the bytes of a text file that an operator picked (an import list, a caption's text file).
// Such files come from Windows editors as GBK ("ANSI"), UTF-8 with or without its mark, or UTF-16
// with its mark; the text must read as the operator saw it in the editor. Pure function; any thread.
#include <QString>

#include <cstddef>
#include <string_view>

namespace platform {

// Which reading DecodeTextFile chose.
enum class TextFileEncoding {
    Invalid = 0,
    Utf16Le,   // mark FF FE
    Utf16Be,   // mark FE FF
    Utf8Bom,   // mark EF BB BF
    Utf8,      // no mark, and the bytes are valid UTF-8
    Gbk,       // anything else: the ANSI code page
};

struct DecodedTextFile {
    QString text;  // without the byte-order mark
    TextFileEncoding encoding = TextFileEncoding::Invalid;
    std::size_t bytesUsed = 0;  // bytes of the file the text stands for, mark included
};

// Decodes at most maxBytes of a file's leading bytes (the mark counts toward them). The cut falls on
// a character boundary of the chosen encoding, so no character is split: a character that would end
// behind maxBytes is left out whole. Pass the file's bytes up to maxBytes plus at least one more
// when the file is longer: the extra bytes are not decoded, they only tell a character cut by the
// limit from a file that truly ends in a broken one (which makes the file "not UTF-8").
// Line breaks and other control characters are kept; what to do with them is the caller's choice.
DecodedTextFile DecodeTextFile(std::string_view bytes, std::size_t maxBytes);

}  // namespace platform
