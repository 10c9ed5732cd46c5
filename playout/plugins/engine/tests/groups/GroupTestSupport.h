#pragma once
// Small builders for group tests: items by play mode and length, and a fake source check that
// answers from a set of missing paths and counts its questions.
#include "Cuefolio/groups/CProgramObj.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace groups_test {

// An item of `lengthMs` at 25 fps (its length counts 40 ms more, as every length of the list does).
inline ItemInfo MakeItem(int soleid, int playmode, std::uint32_t lengthMs = 10'000, std::int32_t starttime = 0,
                         int enablestate = 0, int fps = 25)
{
    ItemInfo item;
    item.soleid = soleid;
    item.playmode = playmode;
    item.mediafps = fps;
    item.inpoint = 0;
    item.outpoint = static_cast<std::int32_t>(MsToTimeCode(lengthMs, fps));
    item.totallen = item.outpoint;
    item.starttime = starttime;
    item.enablestate = enablestate;
    item.mediapath = QStringLiteral("MediaMain\\clip%1.mxf").arg(soleid);
    return item;
}

// Installs a source check for the test's lifetime: every path is available unless listed missing.
class FakeSources {
public:
    FakeSources()
    {
        playout::SetSourceAvailabilityCheck([this](int, const QString& path) {
            ++m_questions;
            return m_missing.contains(path) ? 0 : 1;
        });
    }
    ~FakeSources() { playout::SetSourceAvailabilityCheck({}); }
    FakeSources(const FakeSources&) = delete;
    FakeSources& operator=(const FakeSources&) = delete;

    void SetMissing(const ItemInfo& item, bool missing = true)
    {
        if (missing)
            m_missing.insert(item.mediapath);
        else
            m_missing.remove(item.mediapath);
    }
    int Questions() const { return m_questions; }

private:
    QSet<QString> m_missing;
    int m_questions = 0;
};

}  // namespace groups_test
