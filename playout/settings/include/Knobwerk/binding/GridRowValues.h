#pragma once
// The row values of the three settings grids: one text per row with its fields joined by "$". A
// value gives a row only when every field the grid needs is there; these pure functions decide that
// and what the cells show, so the grids only place the results.
#include "Knobwerk/value/SettingValue.h"

#include <QString>

#include <optional>

class CNVCard;

namespace playout {

// Folder grid: "name$folder".
struct FolderRowCells {
    QString name;
    QString folder;
};
std::optional<FolderRowCells> ParseFolderRowValue(const SettingValue& value);

// Switcher grid: "name$input$output$enabled"; the channel cells show `channelPrefix` (interface text
// 19039) followed by the number; enabled when the fourth field's integer is not 0.
struct SwitchRowCells {
    QString name;
    int input = 0;
    int output = 0;
    QString inputText;
    QString outputText;
    bool enabled = false;
};
std::optional<SwitchRowCells> ParseSwitchRowValue(const SettingValue& value, const QString& channelPrefix);

// Capture-source grid: "name$video$audio$enabled"; the source cells show the name of the first
// source-table entry with the number, empty when none has it (so -1 is empty).
struct CaptureRowCells {
    QString name;
    int video = -1;
    int audio = -1;
    QString videoName;
    QString audioName;
    bool enabled = false;
};
std::optional<CaptureRowCells> ParseCaptureRowValue(const SettingValue& value, const CNVCard& sourceTables);

}  // namespace playout
