#pragma once
// The media copy panel's rules as pure functions: texts of a result, the byte columns, which list
// paths are taken, and where every control goes.
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

namespace dupliq {

using TextLoader = std::function<QString(unsigned int)>;

// The result line of a server: 1 all copied (13011), 2 no list or no place (13024), 3 (13012),
// 6 (13015), 7 (13016), 8 (13017), 100 + n the copy error n (its text, 13030 with the number when it
// has none of its own), anything else 13030 with the code. Files left because the server's copy is
// newer are added to the line (13025).
QString CopyResultText(int code, int newerOnHost, const TextLoader& load);

// "a MB/b MB" (whole MiB) when b is at least 1 MiB, else "a B/b B".
QString BytesPairText(std::int64_t done, std::int64_t size);

// 0 for a path whose extension (from its last dot, not at position 0) is exactly ".ply"; else 2.
int CheckListPath(const QString& path);

// Control rectangles of the panel in pixels, a pure function of which servers are enabled; a
// disabled server's controls are hidden and leave no gap.
struct DupliqLayout {
    QRect start, check, remove;  // buttons 1047, 1049, 1080
    bool server1 = false, server2 = false;
    QRect line1, caption1, result1, grid1;  // 1074, 1052, 1053, grid 1
    QRect line2, caption2, result2, grid2;  // 1079, 1064, 1065, grid 2
};
DupliqLayout ComputeDupliqLayout(bool server1Enabled, bool server2Enabled);

}  // namespace dupliq
