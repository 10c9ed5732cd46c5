#pragma once
// The object tree's rules without widgets: the texts of the page node and the object nodes, and the
// record the tree hands to the host when the designer selects or deletes an object.
//
// A node's text is for the eye only. Each object node keeps the object's id, kind and full name as
// its own data, so the record never depends on reading a label back: labels may be empty (no
// language table) or repeat, and a name may hold "]".
#include "Figmora/CgEditRecords.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace branchly {

// The interface text with that number (the host's LoadStringW).
using TextLookup = std::function<QString(unsigned int)>;

inline constexpr unsigned int kPageText = 8000;        // the page node's text, before the page number
inline constexpr unsigned int kPanelTitleText = 8001;  // the panel's own name for its pane
inline constexpr unsigned int kDeleteMenuText = 31015; // the context menu's delete entry
inline constexpr int kShownNameChars = 10;             // a longer name is cut and gets "..."

// What one object node stands for.
struct ObjectNode {
    std::uint32_t id = 0;
    int kind = 0;
    QString name;  // the whole name as the edit view sent it
    int page = 0;
};

// The label of an object kind: the fixed words for 0, 4 and 7, a numbered text for the others,
// empty for a kind outside the table.
QString KindLabel(int kind, const TextLookup& text);
// The name as the tree shows it: at most ten characters (a pair of surrogates counts as one), then
// "..." when it was longer.
QString ShownName(const QString& name);
// "[label] name".
QString ObjectNodeText(int kind, const QString& name, const TextLookup& text);
// Text 8000 directly followed by page + 1.
QString PageNodeText(int page, const TextLookup& text);

// The node an edit view record describes (its name read up to the terminator, at most 63 units).
ObjectNode NodeFromRecord(const CgObjInfo& info);
// The record the host receives for a node: id, kind, page and the name, zero elsewhere.
CgObjInfo RecordFromNode(const ObjectNode& node);

}  // namespace branchly
