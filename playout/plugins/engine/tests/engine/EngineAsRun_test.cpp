// As-run entries through a real play logger on a temporary root, read back from the day file.
#include "OnAirTestSupport.h"

#include "Corestead/playlog/CPlayLogger.h"
#include "CuefolioTesting/QuietPlayLogHost.h"
#include "Cuefolio/groups/GroupCodes.h"

#include <QFile>
#include <QRegularExpression>

using namespace onair_test;

namespace {

// Calls the engine's AnalyProgramBreakinfo with pairs of ending and starting items and checks what
// reaches the log. SetUp gives the host a logger that writes below m_dir and runs on the store's
// clock. Column then pulls the text of one XML element out of the written file, so results are
// compared by their position in it. The order of the calls is therefore part of the test: a call
// closes the entry that an earlier one left open.
class EngineAsRun : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_host->AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<engine_test::QuietPlayLogHost>(m_dir.path()), m_store.m_clock));
    }
    // One element's text of every entry of today's day file, in order.
    QStringList Column(const QString& element)
    {
        // The date in the name is fixed, so entries are found only if the logger files them under
        // 2026-12-17.
        QFile file(m_dir.path() + QStringLiteral("/Log/Playlog/CuefolioLog_2026-12-17.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        QStringList out;
        // An empty element still matches and keeps its place in the column as an empty string; an
        // element with children does not match.
        const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(element));
        for (auto it = re.globalMatch(text); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }
};

TEST_F(EngineAsRun, EveryReasonClosesItsEntryWithItsBreakType)
{
    ItemInfo a = Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo timed = Clip(1, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0), PLAYMODE_TIMED);
    ItemInfo b = Clip(2, Tc(0, 0, 5, 0), Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo c = Clip(3, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    ItemInfo d = Clip(4, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0));
    // A default item stands for "no item": as the ending item it leaves nothing to close, as the
    // starting item it opens nothing.
    const ItemInfo none;
    ASSERT_EQ(m_engine->AnalyProgramBreakinfo(none, a, 0, 0, -1), 1);                // a list start
    m_engine->AnalyProgramBreakinfo(a, timed, Tc(0, 0, 30, 0), 0, -1);               // a timed item cuts in: 1
    m_engine->AnalyProgramBreakinfo(timed, b, Tc(0, 0, 40, 0), 3, -1);               // the operator's next: 6
    m_engine->AnalyProgramBreakinfo(b, none, Tc(0, 0, 20, 0), 5, -1);                // pause: 10, nothing opens
    m_engine->AnalyProgramBreakinfo(none, b, Tc(0, 0, 20, 0), 6, -1);                // play: b again from 20 s
    m_engine->AnalyProgramBreakinfo(b, c, Tc(0, 0, 25, 0), 4, -1);                   // manual play: 4
    m_engine->AnalyProgramBreakinfo(c, d, Tc(0, 0, 10, 0), 1, -1);                   // best position: 8
    m_engine->AnalyProgramBreakinfo(d, m_engine->m_emergencyItem, Tc(0, 0, 3, 0), 2, -1);  // emergency: 5
    m_engine->AnalyProgramBreakinfo(d, none, Tc(0, 0, 4, 0), 7, -1);                 // unload: 11

    const QStringList types = Column(QStringLiteral("BreakType"));
    ASSERT_GE(types.size(), 6);
    EXPECT_EQ(types.mid(0, 6), (QStringList{"1", "6", "10", "4", "8", "11"}));
    const QStringList inPoints = Column(QStringLiteral("InPoint"));
    // The entries open in the order a, timed, b from 5 s, b again, so index 3 is the resumed one.
    // The size is asserted first because indexing past the end is not allowed.
    ASSERT_GE(inPoints.size(), 4);
    EXPECT_EQ(inPoints[3], QString::number(Tc(0, 0, 20, 0))) << "play after a pause opens at the pause position";
    // The first entry is a, cut at 30 s. value(0) gives an empty string if no BreakPoint was
    // written, so the comparison fails without an out-of-range access.
    EXPECT_EQ(Column(QStringLiteral("BreakPoint")).value(0), QString::number(Tc(0, 0, 30, 0)));
}

TEST_F(EngineAsRun, NothingIsWrittenWithoutAPlayLogger)
{
    // An empty pointer takes away the logger adopted in SetUp. A list start returns 1 with a
    // logger, as the test above asserts, and must return 0 here.
    m_host->AdoptPlayLogger(std::unique_ptr<CPlayLogger>());
    EXPECT_EQ(m_engine->AnalyProgramBreakinfo(ItemInfo{}, Clip(0, 0, 100, 100), 0, 0, -1), 0);
}

}  // namespace
