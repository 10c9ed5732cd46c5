/*
 * Converts between the channel entries shown in a list and the numbers behind them, and tidies or
 * checks text given for folders, ports and peer addresses. ChannelEntryText builds an entry;
 * ParseChannelEntry takes one apart and has FindChannelSequence look its channel up in the card's
 * table. Entries count from one and similarChannel from zero, so the two directions shift by one
 * in opposite ways.
 */
#include "Knobwerk/helpers/PageHelpers.h"

#include "Knobwerk/value/SettingValue.h"

#include "Corestead/card/CNVCard.h"

#include <QStringList>

#include <algorithm>
#include <cwchar>

namespace playout {

QString ChannelEntryText(const tagCardChannelInfo& entry)
{
    // The name is a fixed array of wide characters: read it only up to its terminator or its end.
    const std::size_t length = wcsnlen(entry.name, std::size(entry.name));
    const QString name = QString::fromWCharArray(entry.name, static_cast<qsizetype>(length));
    const int n = entry.similarChannel + 1;
    return QStringLiteral("%1-V%2-A%3").arg(name).arg(n).arg(n);
}

int FindChannelSequence(const CNVCard* card, int kind, int cardIndex, int similarChannel)
{
    if (card == nullptr)
        return -1;
    tagCardChannelGrpInfo table{};
    if (!card->GetChannelTable(kind, table))
        return -1;
    // The count is held between 0 and kMaxChannels, so a bad value from the card cannot drive the
    // loop past the array.
    const int count = std::min(std::max(table.count, 0), tagCardChannelGrpInfo::kMaxChannels);
    for (int i = 0; i < count; ++i) {
        const tagCardChannelInfo& entry = table.channels[i];
        if (entry.cardNumber == cardIndex && entry.similarChannel == similarChannel)
            return entry.channelSequence;
    }
    return -1;
}

}  // namespace playout

// For "2-V3-A3" the card index is 1 and similarChannel is 2: kinds 0 and 2 read the number between
// the last V and the last dash, kinds 1 and 3 the one after the last A. An empty entry leaves both
// outputs untouched, and a number that does not start with a digit gives sequence -1. Either
// output pointer may be null.
void ParseChannelEntry(const CNVCard* card, int kind, int* cardIndex, int* sequence, const QString& entry)
{
    if (entry.isEmpty())
        return;
    const qsizetype dash = entry.indexOf(u'-');
    const int index = dash < 0 ? -1 : playout::TextToInt(entry.left(dash)) - 1;
    if (cardIndex != nullptr)
        *cardIndex = index;

    QString number;
    if (kind == 0 || kind == 2) {
        const qsizetype v = entry.lastIndexOf(u'V');
        const qsizetype lastDash = entry.lastIndexOf(u'-');
        if (v >= 0 && lastDash > v)
            number = entry.mid(v + 1, lastDash - v - 1);
    } else if (kind == 1 || kind == 3) {
        const qsizetype a = entry.lastIndexOf(u'A');
        if (a >= 0)
            number = entry.mid(a + 1);
    } else {
        if (sequence != nullptr)
            *sequence = -1;
        return;
    }
    const bool hasDigits = !number.isEmpty() && number.front().isDigit();
    const int similar = hasDigits ? playout::TextToInt(number) - 1 : -1;
    if (sequence != nullptr)
        *sequence = hasDigits ? playout::FindChannelSequence(card, kind, index, similar) : -1;
}

QString NormalizeFolderPath(const QString& path)
{
    QString result = path;
    // The size test keeps a lone "/" as the root instead of cutting it down to an empty path.
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

namespace playout {

bool IsPortText(const QString& text)
{
    // At most five digits are let through, so toInt below cannot overflow.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

bool IsPeerAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool digitsAndDots = true;
    for (QChar c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !digit && c != u'-' && c != u'.')
            return false;
        if (letter || c == u'-')
            digitsAndDots = false;
    }
    const QStringList labels = text.split(u'.');
    if (digitsAndDots) {
        if (labels.size() != 4)
            return false;
        for (const QString& part : labels) {
            if (part.isEmpty() || part.size() > 3 || part.toInt() > 255)
                return false;
        }
        return true;
    }
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
    }
    return true;
}

}  // namespace playout
