/*
 * Splits stored grid rows, whose fields are joined with "$", into the cells the grids show. A row
 * with too few fields, an empty value included, gives no result, and surplus fields are ignored.
 */
#include "Knobwerk/binding/GridRowValues.h"

#include "Corestead/card/CNVCard.h"

#include <QStringList>

namespace playout {

std::optional<FolderRowCells> ParseFolderRowValue(const SettingValue& value)
{
    const QStringList fields = value.ToText().split(u'$');
    if (fields.size() < 2)
        return std::nullopt;
    return FolderRowCells{fields[0], fields[1]};
}

std::optional<SwitchRowCells> ParseSwitchRowValue(const SettingValue& value, const QString& channelPrefix)
{
    const QStringList fields = value.ToText().split(u'$');
    if (fields.size() < 4)
        return std::nullopt;
    SwitchRowCells row;
    row.name = fields[0];
    row.input = TextToInt(fields[1]);
    row.output = TextToInt(fields[2]);
    // The shown text keeps the field as stored: "Cam$3$5$1" with the prefix "CH" gives input 3
    // shown as "CH3", while a field "03" also gives 3 but shows "CH03".
    row.inputText = channelPrefix + fields[1];
    row.outputText = channelPrefix + fields[2];
    row.enabled = TextToInt(fields[3]) != 0;
    return row;
}

std::optional<CaptureRowCells> ParseCaptureRowValue(const SettingValue& value, const CNVCard& sourceTables)
{
    const QStringList fields = value.ToText().split(u'$');
    if (fields.size() < 4)
        return std::nullopt;
    CaptureRowCells row;
    row.name = fields[0];
    row.video = TextToInt(fields[1]);
    row.audio = TextToInt(fields[2]);
    // A negative number, or one without a table entry, leaves the name empty while the number
    // itself is kept.
    if (const wchar_t* name = sourceTables.SearchDefSrc(0, row.video); name != nullptr && row.video >= 0)
        row.videoName = QString::fromWCharArray(name);
    if (const wchar_t* name = sourceTables.SearchDefSrc(1, row.audio); name != nullptr && row.audio >= 0)
        row.audioName = QString::fromWCharArray(name);
    row.enabled = TextToInt(fields[3]) != 0;
    return row;
}

}  // namespace playout
