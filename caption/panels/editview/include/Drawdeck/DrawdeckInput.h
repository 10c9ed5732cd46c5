#pragma once
// How the view's Qt input becomes the page editor model's Windows-style input: mouse flags, key
// codes, the characters of a key press, and which keys the view keeps from the frame's shortcuts.
#include <QString>

#include <QtCore/qnamespace.h>

#include <vector>

namespace drawdeck {

// The model's mouse flags: left 0x0001, right 0x0002, Shift 0x0004, Ctrl 0x0008, middle 0x0010.
unsigned int WindowsMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The Windows key code of a Qt key (Backspace 8, Tab 9, Enter 13, Escape 27, Space 32, Page Up 33
// to Down 40, Insert 45, Delete 46, digits and letters as their upper-case character, F1 112 on);
// 0 for a key without one.
unsigned int WindowsKeyCode(int qtKey);

// The character messages a key press gives after its key code: one per UTF-16 unit of its text,
// Backspace 8 and Enter 13 when the text is empty.
std::vector<unsigned int> CharactersOfKey(int qtKey, const QString& text);

// Whether a key is kept from the frame's shortcuts while the view has the focus: Backspace, Enter,
// the arrows, Delete, and keys that type characters (no Ctrl, Alt or Meta). Ctrl+S and the
// other accelerators still reach the frame.
bool KeptFromShortcuts(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace drawdeck
