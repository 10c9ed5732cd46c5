// The backup that cannot follow the master's on-air record on its own card: the master plays the
// item, so it is the item on air here too (what a take-over goes on from), but the backup's operator
// must learn that this machine no longer shows what the master shows.
#include "OnAirTestSupport.h"

#include <QFile>

using namespace onair_test;

namespace {

struct FollowFailure {
    const char* function;  // the card call that fails; null: none
    const char* why;
};
void PrintTo(const FollowFailure& c, std::ostream* os) { *os << (c.function != nullptr ? c.function : "none"); }

class EngineBackupFollowFailure : public EngineFixture, public ::testing::WithParamInterface<FollowFailure> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            QFile file(m_dir.path() + QStringLiteral("/clip%1.mxf").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        m_engine->m_nConsultState = 3;
        m_engine->m_flatItems = {Clip(0, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0)), Clip(1, 0, Tc(0, 1, 0, 0), Tc(0, 1, 0, 0))};
        {
            std::lock_guard lock(m_engine->m_csOnAir);
            m_engine->m_onAir = m_engine->m_flatItems[0];
            m_engine->m_nOnAirIndex = 0;
        }
        m_engine->m_flatItems[0].playstate = PLAYSTATE_ON_AIR;
        m_card->ClearCalls();
    }
};

TEST_P(EngineBackupFollowFailure, TheItemIsOnAirAllTheSameAndAFailureIsLogged)
{
    const bool fails = GetParam().function != nullptr;
    if (fails)
        m_card->SetResult(GetParam().function, 7);
    SyncPlayMark mark{1, static_cast<std::int32_t>(Tc(0, 0, 12, 3))};
    m_engine->SetPlayProgram(&mark);
    EXPECT_EQ(m_engine->m_onAir.index, 1) << GetParam().why;
    EXPECT_EQ(m_engine->m_nOnAirIndex, 1);
    EXPECT_EQ(m_engine->m_flatItems[0].playstate, PLAYSTATE_PLAYED);
    EXPECT_EQ(m_host->Lines().filter(QStringLiteral("备播跟随主播失败")).size(), fails ? 1 : 0)
        << m_host->Lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CardCalls, EngineBackupFollowFailure,
    ::testing::Values(FollowFailure{nullptr, "it follows: nothing to report"},
                      FollowFailure{"PLAY_MediaNextOpenEx", "the clip cannot be opened here (a damaged copy)"},
                      FollowFailure{"PLAY_MediaSwitch", "the deck refuses the switch"}),
    [](const ::testing::TestParamInfo<FollowFailure>& info) {
        return info.param.function != nullptr ? std::string(info.param.function).substr(5) : std::string("None");
    });

}  // namespace
