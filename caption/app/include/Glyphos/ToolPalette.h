#pragma once
// The caption editor's tool palette: fourteen 32 x 32 buttons, nine of them with a label, pictures
// painted here from simple shapes in the playlist buttons' style (a rounded tile in the tool's group
// colour with a white glyph), so they come out alike on every machine.
#include <QIcon>
#include <QString>

#include <array>

namespace glyphos {

struct ToolButtonInfo {
    unsigned int command;    // 32790-32803
    unsigned int labelText;  // text number of the label; 0: picture only
    unsigned int tipText;    // the program's own tool tip ("\n<tip>")
};

// In palette order.
const std::array<ToolButtonInfo, 14>& ToolButtons();

// The picture of a tool (normal, or hot while the pointer is over it).
QIcon ToolIcon(unsigned int command);

// A tool tip as the string table holds it: the part after the first line break.
QString ToolTipOf(const QString& text);

}  // namespace glyphos
