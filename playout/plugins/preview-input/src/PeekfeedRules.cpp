/*
 * Fixed lookups without shared state, so the GUI thread and several poller threads can call them
 * at the same time without a lock. Codes outside a table fall to its default branch.
 */
#include "Peekfeed/PeekfeedRules.h"

namespace peekfeed {

int CaptureIndex(long pluginId)
{
    switch (pluginId) {
    case 600: return 1;
    case 700: return 2;
    case 800: return 3;
    default: return 0;
    }
}

// Codes 3 and 6 have no entry and come out as "SDI" through the default, the same name as code 4.
QString SourceName(int code)
{
    switch (code) {
    case 0: return QStringLiteral("CVBS");
    case 1: return QStringLiteral("YC");
    case 2: return QStringLiteral("YUV");
    case 4: return QStringLiteral("SDI");
    case 5: return QStringLiteral("ASI");
    case 7: return QStringLiteral("CVBS-Y");
    case 8: return QStringLiteral("CVBS-U");
    case 9: return QStringLiteral("CVBS-V");
    case 16: return QStringLiteral("CSBS 2");
    case 17: return QStringLiteral("SDI 2");
    case 18: return QStringLiteral("ASI 2");
    default: return QStringLiteral("SDI");
    }
}

QString StandardName(std::optional<unsigned> mode)
{
    if (!mode)
        return QString();
    switch (*mode) {
    case 0: return QStringLiteral("NTSC");
    case 1: return QStringLiteral("PAL");
    case 31: return QStringLiteral("1920*1080i 59.94hz");
    case 32: return QStringLiteral("1920*1080p 25hz");
    case 33: return QStringLiteral("1920*1080p 29.97hz");
    case 34: return QStringLiteral("1920*1080p 50hz");
    case 35: return QStringLiteral("1920*1080p 59.94hz");
    case 36: return QStringLiteral("1920*1080p 24hz");
    case 37: return QStringLiteral("1920*1080p 23.98hz");
    case 38: return QStringLiteral("1920*1080p 30hz");
    case 39: return QStringLiteral("1920*1080i 60hz");
    // Mode 30 has no case of its own and is answered here, as is an unknown code such as 77.
    default: return QStringLiteral("1920*1080i 50hz");
    }
}

QString StateText(bool locked)
{
    return locked ? QStringLiteral("已锁定") : QStringLiteral("未锁定");
}

}  // namespace peekfeed
