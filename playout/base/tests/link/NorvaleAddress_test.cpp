/*
 * Checks how link addresses are recognised, normalised and compared, and how a machine tells its
 * own addresses from foreign ones. A table runs each text through both literal checks and the
 * canonical form, and further tests compare different spellings of one address. Ownership is
 * tested first against a fixed list, which gives the same answer everywhere, and then against the
 * interfaces of the machine running the test.
 */
#include "Corestead/link/NorvaleAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// One text with its expected answers. canonical is nullopt where the text yields no address, which
// can happen even when a literal check accepts it.
struct AddressCase {
    const char* text;
    bool ipv4;
    bool ipv6;
    std::optional<std::string> canonical;
};

// The table's tests are registered as Table/LinkAddresses, so the plain TEST below can use the
// name LinkAddresses without a clash.
class LinkAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LinkAddresses, LiteralRulesAndCanonicalForm)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(playout::IsIPv4Literal(c.text), c.ipv4) << c.text;
    EXPECT_EQ(playout::IsIPv6Literal(c.text), c.ipv6) << c.text;
    EXPECT_EQ(playout::CanonicalLinkAddress(c.text), c.canonical) << c.text;
}

// Leading zeros are read as decimal, not octal: 010 becomes 10, not 8. IPv6 text comes out in
// lower case, with its longest run of zeros shortened and the %eth0 zone removed.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkAddresses,
    ::testing::Values(AddressCase{"192.168.1.20", true, false, "192.168.1.20"},
                      AddressCase{"10.0..7", true, false, "10.0.0.7"},  // an empty part counts as 0
                      AddressCase{"010.001.000.255", true, false, "10.1.0.255"},
                      AddressCase{"256.1.1.1", false, false, std::nullopt},
                      AddressCase{"1.2.3", false, false, std::nullopt},
                      AddressCase{"1.2.3.4.5", false, false, std::nullopt},
                      AddressCase{"1.2.3.a", false, false, std::nullopt},
                      AddressCase{" 1.2.3.4", false, false, std::nullopt},
                      AddressCase{"", false, false, std::nullopt},
                      AddressCase{"playout2", false, false, std::nullopt},  // names are not resolved
                      AddressCase{"::1", false, true, "::1"},
                      AddressCase{"FE80::1%eth0", false, true, "fe80::1"},
                      AddressCase{"2001:db8:0:0:0:0:0:1", false, true, "2001:db8::1"},
                      AddressCase{"1:2:3:4:5:6:7:8:9", false, false, std::nullopt},  // eight colons
                      AddressCase{"1::2::3", false, false, std::nullopt},
                      AddressCase{"12345::1", false, false, std::nullopt},
                      AddressCase{"1:2", false, true, std::nullopt},  // passes the rule, is no address
                      AddressCase{"::ffff:10.1.2.3", false, false, std::nullopt}));

TEST(LinkAddresses, SameAddressAcrossForms)
{
    EXPECT_TRUE(playout::SameLinkAddress("10.0..7", "10.0.0.7"));
    // The IPv4-mapped form equals the plain one: a01 is 0x0a01, giving 10.1, and 203 is 0x0203,
    // giving 2.3.
    EXPECT_TRUE(playout::SameLinkAddress("::FFFF:a01:203", "10.1.2.3"));
    EXPECT_FALSE(playout::SameLinkAddress("10.1.2.3", "10.1.2.4"));
    // Text that is no address matches nothing, not even itself, so two bad settings never count as
    // the same machine.
    EXPECT_FALSE(playout::SameLinkAddress("bad", "bad"));
    EXPECT_FALSE(playout::LookUpLocalAddress().empty());
}

TEST(NorvaleAddress, AnAddressOfAnyInterfaceOrLoopbackIsThisMachine)
{
    const std::vector<std::string> own = {"10.20.0.5", "192.168.7.9", "fe80::1"};
    struct Case {
        const char* address;
        bool mine;
    } cases[] = {
        {"10.20.0.5", true},     {"192.168.7.9", true},   {"::ffff:c0a8:709", true},
        {"FE80::1%eth0", true},  {"127.0.0.1", true},     {"127.0.1.1", true},
        {"::1", true},           {"10.20.0.6", false},    {"198.51.100.1", false},
        {"fe80::2", false},      {"playout2", false},     {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playout::IsAddressOfMachine(c.address, own), c.mine) << c.address;

    // On the real machine: every interface address is this machine, an address of no interface here is not.
    const std::vector<std::string> real = playout::MachineAddresses();
    EXPECT_FALSE(real.empty());
    for (const std::string& address : real)
        EXPECT_TRUE(playout::IsAddressOfThisMachine(address)) << address;
    EXPECT_TRUE(playout::IsAddressOfThisMachine(playout::LookUpLocalAddress()));
    EXPECT_FALSE(playout::IsAddressOfThisMachine("198.51.100.1"));
}

