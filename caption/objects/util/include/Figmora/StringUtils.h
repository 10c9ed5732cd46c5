#pragma once
// String and text-file helpers of the caption library. Narrow strings are "ANSI" bytes in the
// system code page, GBK; wide strings are UTF-16 code units (char16_t, as wchar_t is 32 bits
// here). All functions are reentrant and never throw.
#include <string>

// out := text in GBK; characters GBK cannot hold become '?', as the Windows default character
// does. False, out unchanged, only for a null text.
bool Unicode2Ansi(std::string& out, const char16_t* text);
// out := GBK text decoded to UTF-16; bytes that form no GBK character become '?'. False, out
// unchanged, only for a null text.
bool Ansi2Unicode(std::u16string& out, const char* text);
// The run of '0'-'9' at the end of text (the frame number of "frame0012.tga"). When a non-digit
// precedes the run: out := the run, true when it is not empty. When the text is empty, all
// digits or null: false and out unchanged.
bool RefindFirstDigitStr(std::string& out, const char* text);
// Removes every leading and trailing ch from s. False for an empty s, else true (also when s
// becomes empty).
bool TrimStr(std::u16string& s, char16_t ch);
// '0'-'9' only; a byte above 0x7F (part of a GBK character) is never a digit.
bool IsDigit(char c);
// Removes every character of code 31 or below (tab, CR, LF and the other controls; 127 stays).
// False for an empty s, else true.
bool DelDisprintableChar(std::u16string& s);
// Reads a whole GBK text file into out, in chunks of 1,024 characters; each chunk is kept only up
// to its first NUL character, as the system always has, and line ends stay as they are. The path
// is opened by its UTF-8 name. False, out unchanged and a log line when the path is null, the file
// cannot be opened, is not a regular file (a FIFO would hang the reader) or holds more than
// kMaxTextFileBytes, as the text objects' own reader refuses.
// Not to be confused with the text object's own read_text, which also knows UTF-16 files.
namespace figmora {
inline constexpr long long kMaxTextFileBytes = 1 << 20;
}
bool read_text(std::u16string& out, const char16_t* path);
