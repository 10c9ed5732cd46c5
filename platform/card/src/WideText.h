#pragma once
// Wide texts of the card interface (wchar_t holds UTF-32 on Linux) to UTF-8 for paths and logs.
#include <optional>
#include <string>

namespace vexmira {

// nullopt for a null pointer, a text longer than 32768 characters, or a value that is no Unicode
// scalar (a surrogate or above U+10FFFF): such a path would name some other file than meant.
std::optional<std::string> WideToUtf8(const wchar_t* text);

}  // namespace vexmira
