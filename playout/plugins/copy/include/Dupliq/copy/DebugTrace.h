#pragma once
// The media copy's diagnostic trace: printf-style text, cut at 1023 characters, written at DEBUG
// level to the logger "playout.dupliq". Traces have no other effect. Never pass a password.
namespace dupliq {
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
using dupliq::DebugTrace;
