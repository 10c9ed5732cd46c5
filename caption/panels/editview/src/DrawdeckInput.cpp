/*
 * Translates Qt mouse and key input into the numbers the page editor model expects, and decides
 * which keys the view withholds from shortcuts. The functions are pure: they keep no state and
 * depend on their arguments alone, so they can be called in any order. A key press has two
 * separate translations, one for its key code and one for its characters.
 */
#include "Drawdeck/DrawdeckInput.h"

namespace drawdeck {

unsigned int WindowsMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned int flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= 0x0001;
    if (buttons & Qt::RightButton)
        flags |= 0x0002;
    if (modifiers & Qt::ShiftModifier)
        flags |= 0x0004;
    if (modifiers & Qt::ControlModifier)
        flags |= 0x0008;
    if (buttons & Qt::MiddleButton)
        flags |= 0x0010;
    return flags;
}

unsigned int WindowsKeyCode(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return unsigned(key);  // Qt's codes for these are their upper-case characters
    // Qt numbers the function keys consecutively, so F5 is 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112u + unsigned(key - Qt::Key_F1);
    return 0;
}

std::vector<unsigned int> CharactersOfKey(int key, const QString& text)
{
    std::vector<unsigned int> out;
    if (!text.isEmpty()) {
        // A character outside the basic plane is a surrogate pair and gives two entries. Text
        // takes precedence over the fallbacks below, so a Backspace that carries its own text is
        // not reported twice.
        for (QChar unit : text)
            out.push_back(unit.unicode());
        return out;
    }
    if (key == Qt::Key_Backspace)
        out.push_back(8);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        out.push_back(13);
    return out;
}

bool KeptFromShortcuts(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // These keys are kept whatever the modifiers, so Ctrl+Left stays with the view too.
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Delete:
        return true;
    default: break;
    }
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The empty test must come before front(), which needs at least one character. Tab's text is a
    // control character, not printable, so Tab is not kept.
    return !command && !text.isEmpty() && text.front().isPrint();
}

}  // namespace drawdeck
