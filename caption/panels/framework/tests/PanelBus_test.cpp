// The bus catalogue's rules: where each code goes, the page size of each screen format, and the drop
// record's path limit.
#include "Panekit/PanelBus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RouteCase {
    int code;
    PanelRoute::Kind kind;
    const char* receiver;  // Kind::One only
};

class PanelBusRouting : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PanelBusRouting, SendsEachCodeByItsRange)
{
    const RouteCase& c = GetParam();
    const PanelRoute route = RoutePanelCode(c.code);
    EXPECT_EQ(route.kind, c.kind) << c.code;
    if (c.kind == PanelRoute::Kind::One)
        EXPECT_STREQ(route.fileName, c.receiver) << c.code;
}

using K = PanelRoute::Kind;
INSTANTIATE_TEST_SUITE_P(Ranges, PanelBusRouting, ::testing::Values(
    RouteCase{1000, K::Nobody, nullptr},          // one below the broadcast range
    RouteCase{1001, K::Everyone, nullptr},
    RouteCase{1236, K::Everyone, nullptr},
    RouteCase{1237, K::Nobody, nullptr},          // one above it
    RouteCase{2238, K::One, "Propwell.dll"},
    RouteCase{2239, K::One, "Propwell.dll"},
    RouteCase{2240, K::Nobody, nullptr},          // a gap between ranges
    RouteCase{3241, K::One, "Facemold.dll"},
    RouteCase{4243, K::One, "Branchly.dll"},
    RouteCase{4247, K::One, "Branchly.dll"},
    RouteCase{4248, K::Nobody, nullptr},
    RouteCase{5249, K::One, "Shelfwalk.dll"},
    RouteCase{6251, K::One, "Drawdeck.dll"},
    RouteCase{6253, K::One, "Drawdeck.dll"},      // no code of its own, still the edit view's range
    RouteCase{6259, K::One, "Drawdeck.dll"},
    RouteCase{6265, K::One, "Drawdeck.dll"},
    RouteCase{7266, K::Nobody, nullptr},
    RouteCase{7267, K::One, "Peekglyph.dll"},
    RouteCase{7270, K::One, "Peekglyph.dll"},
    RouteCase{8000, K::Nobody, nullptr},
    RouteCase{-1, K::Nobody, nullptr}));

TEST(PanelBus, PageSizeOfEveryFormatAndNoneForOthers)
{
    struct Case {
        int format;
        bool known;
        int width;
        int height;
    };
    for (const Case& c : {Case{0, true, 720, 576}, Case{1, true, 720, 576}, Case{2, true, 720, 480},
                          Case{3, true, 1920, 1080}, Case{4, false, -5, -6}, Case{7, false, -5, -6}}) {
        int width = -5, height = -6;
        EXPECT_EQ(PageSizeOfFormat(static_cast<SCREEN_FORFAT>(c.format), width, height), c.known) << c.format;
        EXPECT_EQ(width, c.width) << c.format;
        EXPECT_EQ(height, c.height) << c.format;
    }
}

TEST(PanelBus, DropPathFitsOnlyWithItsTerminator)
{
    CgDropInfo info;
    const QString longest(259, u'a');
    ASSERT_TRUE(SetDropPath(info, longest));
    EXPECT_EQ(DropPath(info), longest);
    EXPECT_EQ(info.path[259], u'\0');

    // 260 units would leave no room for the terminator: refused, and no stale path stays behind.
    EXPECT_FALSE(SetDropPath(info, QString(260, u'b')));
    EXPECT_TRUE(DropPath(info).isEmpty());

    ASSERT_TRUE(SetDropPath(info, QString::fromUtf8("/素材/图.png")));
    EXPECT_EQ(DropPath(info), QString::fromUtf8("/素材/图.png"));
}

}  // namespace
