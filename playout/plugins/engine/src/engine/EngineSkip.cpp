// An item that is due but whose clip cannot be opened (a text file, an empty file or random bytes
// under a clip's name, a clip deleted after the list was loaded) is passed over so that the list
// goes on: it is marked in the list, logged once and given an as-run entry of its own.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Cuefolio/groups/GroupCodes.h"

#include <QFileInfo>

#include <mutex>

using playout::engine::Log;

namespace {

// Skipped items kept for the next as-run write; a play log that never writes must not let them grow.
constexpr std::size_t kMaxPendingSkipped = 256;

}  // namespace

void CQXLogicControl::SkipUnopenedItem(const ItemInfo& item)
{
    std::lock_guard list(m_csList);
    const QString path = GetMediaPhysicalPath(item.mediapath);
    const bool exists = item.mediatype == playout::kMediaTypeClip && !path.isEmpty() && QFileInfo(path).isFile();
    // A file that is there but cannot be played stays out of every later choice until it changes;
    // a missing one is passed over by the source check anyway.
    if (exists)
        playout::MarkMediaUnplayable(item.mediapath);
    Log("CQXLogicControl::SkipUnopenedItem",
        QString::fromUtf8("第%1条节目%2，跳过:%3")
            .arg(GetDisplayNumber(item.index))
            .arg(exists ? QString::fromUtf8("素材无法打开") : QString::fromUtf8("素材不存在"))
            .arg(path.isEmpty() ? item.mediapath : path));
    m_nOpenFailSoleId = -1;
    WakeForwardPass();
    SetItemPlayState(item.index, PLAYSTATE_PLAYED, -1);
    // The grid shows the row's source as missing.
    for (ItemInfo& flat : m_flatItems)
        flat.fileexist = IsItemSourceAvailable(flat.mediatype, flat.mediapath);
    for (const auto& group : m_groups)
        if (group)
            group->CheckFileExist();
    ItemInfo entry = item;
    constexpr std::int64_t kDayMs = 86'400'000;
    entry.playtime = static_cast<std::int32_t>(((PlayClockNow().ticks / 10'000) % kDayMs + kDayMs) % kDayMs);
    std::lock_guard skipped(m_csSkipped);
    if (m_skippedAsRun.size() < kMaxPendingSkipped)
        m_skippedAsRun.push_back(entry);
}
