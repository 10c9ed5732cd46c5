/*
 * Converts between the edit view's records and the tree's nodes, and builds the texts the nodes
 * show. NodeFromRecord and RecordFromNode share one name limit, so a name that fits a record comes
 * back unchanged. The texts go one way only: nothing here reads a label back.
 */
#include "Branchly/BranchlyNodes.h"

#include <algorithm>
#include <cstddef>

namespace branchly {

namespace {

constexpr int kNameUnits = static_cast<int>(sizeof(CgObjInfo::name) / sizeof(char16_t));  // with the terminator

}  // namespace

QString KindLabel(int kind, const TextLookup& text)
{
    switch (kind) {
    case 0: return QStringLiteral("选择");
    case 1: return text(1014);
    case 2: return text(1021);
    case 3: return text(1013);
    case 4: return QStringLiteral("飞字");
    case 5: return text(1015);
    case 6: return text(1016);
    case 7: return QStringLiteral("滚屏");
    case 8: return text(1011);
    case 9: return text(1012);
    case 10: return text(1020);
    case 11: return text(1019);
    case 12: return text(1018);
    default: return QString();
    }
}

QString ShownName(const QString& name)
{
    int units = 0;
    int chars = 0;
    // Steps over whole characters, not units: ten surrogate pairs end at units = 20 and the name
    // stays whole, while 19 plain letters stop at units = 10 and get the dots.
    while (units < name.size() && chars < kShownNameChars) {
        units += (name.at(units).isHighSurrogate() && units + 1 < name.size()) ? 2 : 1;
        ++chars;
    }
    if (units >= name.size())
        return name;
    return name.left(units) + QStringLiteral("...");
}

QString ObjectNodeText(int kind, const QString& name, const TextLookup& text)
{
    return QStringLiteral("[") + KindLabel(kind, text) + QStringLiteral("] ") + ShownName(name);
}

QString PageNodeText(int page, const TextLookup& text)
{
    return text(kPageText) + QString::number(page + 1);
}

ObjectNode NodeFromRecord(const CgObjInfo& info)
{
    ObjectNode node;
    node.id = info.globalId;
    node.kind = info.kind;
    node.page = info.page;
    // Searches one unit less than the array holds, so a name without a terminator ends there
    // instead of being read past the array.
    const char16_t* end = std::find(info.name, info.name + kNameUnits - 1, u'\0');
    node.name = QString::fromUtf16(info.name, end - info.name);
    return node;
}

CgObjInfo RecordFromNode(const ObjectNode& node)
{
    CgObjInfo info;
    info.globalId = node.id;
    info.kind = node.kind;
    info.page = node.page;
    // A longer name loses its tail so that the terminator fits.
    const int units = std::min<int>(static_cast<int>(node.name.size()), kNameUnits - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(node.name.utf16()), units, info.name);
    info.name[units] = u'\0';
    return info;
}

}  // namespace branchly
