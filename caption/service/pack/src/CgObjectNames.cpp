/*
 * Builds each shared object name as prefix, fixed middle part and decimal channel number, and
 * checks which prefixes may be used.
 */
#include "Glyphhost/CgObjectNames.h"

namespace glyphhost {

std::string ReadEventName(const std::string& prefix, int channel)
{
    return prefix + "NV_VANTOR_READSHAREMEM_" + std::to_string(channel);
}

std::string BackEventName(const std::string& prefix, int channel)
{
    // Derived from the read event so the pair can't drift apart: prefix "t_" and channel 3 give
    // "t_NV_VANTOR_READSHAREMEM_3back".
    return ReadEventName(prefix, channel) + "back";
}

QString FrameBlockBaseName(const std::string& prefix, int channel)
{
    return QString::fromStdString(prefix) + QStringLiteral("CgGenerate_Buffer#Name") + QString::number(channel);
}

QString ListBlockBaseName(const std::string& prefix, int channel)
{
    return QString::fromStdString(prefix) + QStringLiteral("CgTimeCtrl_Buffer#Name") + QString::number(channel);
}

// An empty prefix passes, as the loop has nothing to refuse. The ranges are plain ASCII, so
// accented or Chinese letters fail.
bool IsValidNamePrefix(const QString& prefix)
{
    for (const QChar c : prefix) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace glyphhost
