#pragma once
// Reading a number out of a layer dialog's edit as the dialogs' data exchange does: a box that does
// not hold an integer (or one outside its range) keeps the last good number and the operator gets
// the standard message. GUI thread only.
#include <QString>

#include <functional>
#include <limits>

namespace capsway {

inline constexpr const char* kParseIntMessage = "请输入一个整数。";

// The integer in text (surrounding blanks allowed); held, with a message through notice, when the
// text is no integer or lies outside [low, high].
int ParseIntBox(const QString& text, int held, const std::function<void(const QString&)>& notice,
                int low = std::numeric_limits<int>::min(), int high = std::numeric_limits<int>::max());

}  // namespace capsway
