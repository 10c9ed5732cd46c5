/*
 * Checks how a model name becomes a switcher driver, first the choice of family and then the
 * configured object. The parameterised test compares the family reported for a name with the class
 * actually built for it, so the two lookups cannot drift apart. The later tests go through
 * CreateSwitcherForModel with a fake environment: a temporary folder supplies the table, and a
 * shared script records what reaches the port. One of them follows a command down to its bytes,
 * the other shows that a missing table still gives an object, but one that refuses to switch.
 */
#include "Corestead/switcher/SwitcherFactory.h"

#include "Corestead/switcher/CSwitcherNV0804.h"
#include "Corestead/switcher/CSwitcherORTU.h"
#include "Corestead/switcher/CSwitcherRMX.h"
#include "SwitcherTestSupport.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using playout::SwitcherDriver;

struct ModelCase {
    const char* model;
    SwitcherDriver driver;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ModelCase. The quotes make the trailing blank of "KP1204 " visible in a failure message.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << '"' << c.model << '"';
}

class SwitcherModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SwitcherModels, ChooseTheirDriverFamily)
{
    const QString model = QString::fromLatin1(GetParam().model);
    EXPECT_EQ(playout::SwitcherDriverForModel(model), GetParam().driver);

    auto driver = playout::NewSwitcherForModel(model);
    // Asserted rather than expected, so a null driver stops the test before the casts below
    // dereference it.
    ASSERT_NE(driver, nullptr);
    const bool nv0804 = dynamic_cast<CSwitcherNV0804*>(driver.get()) != nullptr;
    const bool ortu = dynamic_cast<CSwitcherORTU*>(driver.get()) != nullptr;
    const bool rmx = dynamic_cast<CSwitcherRMX*>(driver.get()) != nullptr;
    // Each cast result must equal its own comparison, which checks absence as well as presence.
    // For a Table case all three comparisons are false, so the object must be none of the three
    // computing classes.
    EXPECT_EQ(nv0804, GetParam().driver == SwitcherDriver::NV0804);
    EXPECT_EQ(ortu, GetParam().driver == SwitcherDriver::ORTU);
    EXPECT_EQ(rmx, GetParam().driver == SwitcherDriver::RMX);
}

// Every name the settings page offers, the configuration's default, and near misses.
INSTANTIATE_TEST_SUITE_P(
    Names, SwitcherModels,
    ::testing::Values(ModelCase{"KP0804", SwitcherDriver::NV0804}, ModelCase{"KP1204 ", SwitcherDriver::NV0804},
                      ModelCase{"KP0404ASI", SwitcherDriver::NV0804}, ModelCase{"KP0301ASI", SwitcherDriver::NV0804},
                      ModelCase{"ORTU0804", SwitcherDriver::ORTU}, ModelCase{"NV0404ASI", SwitcherDriver::RMX},
                      ModelCase{"NV0804HD", SwitcherDriver::RMX}, ModelCase{"NV0808HD", SwitcherDriver::RMX},
                      ModelCase{"NV1608HD", SwitcherDriver::RMX}, ModelCase{"NV0802HD", SwitcherDriver::RMX},
                      // Offered models that no computing driver claims fall to the table.
                      ModelCase{"ORTU0802", SwitcherDriver::Table}, ModelCase{"NV1005HD", SwitcherDriver::Table},
                      ModelCase{"ZL00651", SwitcherDriver::Table}, ModelCase{"QOZ0804HD", SwitcherDriver::Table},
                      ModelCase{"WQa0804HD", SwitcherDriver::Table}, ModelCase{"Dalvo-RMK", SwitcherDriver::Table},
                      ModelCase{"PRUN0804", SwitcherDriver::Table}, ModelCase{"XQT822", SwitcherDriver::Table},
                      ModelCase{"Others", SwitcherDriver::Table}, ModelCase{"NV1204", SwitcherDriver::Table},
                      // Names compare exactly.
                      ModelCase{"KP1204", SwitcherDriver::Table}, ModelCase{"kp0804", SwitcherDriver::Table},
                      ModelCase{" KP0804", SwitcherDriver::Table}, ModelCase{"", SwitcherDriver::Table}));

TEST(CreateSwitcherForModel, ConfiguresModelPortAndTable)
{
    airvane_test::TempDir dir;
    // The counts differ from each other, so swapping inputs and outputs on the way to
    // GetSwitcherInfo would show.
    airvane_test::WriteFileBytes(dir / "ORTU0804.ini", "[SwitcherInfo]\nInputChannelNum=8\nOutputChannelNum=4\n");
    auto script = std::make_shared<switcher_test::PortScript>();
    const QString folder = QString::fromStdString(dir.Path().string());

    auto driver = playout::CreateSwitcherForModel(QStringLiteral("ORTU0804"), 5,
                                                  switcher_test::FakeEnvironment(script, folder));
    ASSERT_NE(dynamic_cast<CSwitcherORTU*>(driver.get()), nullptr);
    EXPECT_EQ(driver->GetComNumber(), 5);
    EXPECT_EQ(driver->GetPortName(), QStringLiteral("Com5"));
    SwitcherInfo info;
    driver->GetSwitcherInfo(info);
    EXPECT_EQ(info.strModel, QStringLiteral("ORTU0804"));
    EXPECT_EQ(info.nInputCount, 8);
    EXPECT_EQ(info.nOutputCount, 4);
    ASSERT_EQ(driver->Switch(2, 3), 0);
    // Port numbers start at 1 and device names at 0, so port 5 opens ttyS4.
    EXPECT_EQ(script->devices.at(0), "/dev/ttyS4");
    // Both arguments go out reduced by one and in reverse order after the lead byte: 3 becomes
    // 0x02, then 2 becomes 0x01.
    EXPECT_EQ(script->Bytes(), (std::vector<std::uint8_t>{0xF1, 0x02, 0x01}));
}

TEST(CreateSwitcherForModel, TableThatFailsGivesADriverThatRefuses)
{
    airvane_test::TempDir dir;
    auto script = std::make_shared<switcher_test::PortScript>();
    // The capture has to exist before the driver is created, because the missing table is logged
    // during creation.
    switcher_test::LogCapture log;
    auto driver = playout::CreateSwitcherForModel(
        QStringLiteral("Others"), 1,
        switcher_test::FakeEnvironment(script, QString::fromStdString(dir.Path().string())));
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(log.Contains("Others.ini is missing"));
    EXPECT_EQ(driver->Switch(1, 1), -1);
    // An empty timeline means the refusal came before the port was even opened.
    EXPECT_TRUE(script->events.empty());
}

}  // namespace
