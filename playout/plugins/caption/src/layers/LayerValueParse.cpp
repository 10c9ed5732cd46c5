/*
 * Turns the text of one edit box into an integer within inclusive bounds, giving back the held
 * value and an optional message when it cannot.
 */
#include "Capsway/layers/LayerValueParse.h"

namespace capsway {

int ParseIntBox(const QString& text, int held, const std::function<void(const QString&)>& notice, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {
        if (notice) notice(QString::fromUtf8(kParseIntMessage));
        return held;
    }
    if (value < low || value > high) {
        if (notice) notice(QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(low).arg(high));
        return held;
    }
    return value;
}

}  // namespace capsway
