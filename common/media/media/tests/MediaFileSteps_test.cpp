// The probing algorithms against a scripted media graph: which calls the graph gets in which order,
// and what the caller's record and result say, for every path through them.
#include "MediaFileSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lengths here are in 100-ns units, 10,000,000 to the second. The 64-bit type matters: the 3723 s
// case is 37,230,000,000 units, more than 32 bits hold.
constexpr std::int64_t kSecond = 10'000'000;

// The length one scripted open reports. The fields are copied as given, with no carry, so 40
// seconds or 9,999,999 frames are acceptable values.
struct Header {
    std::array<int, 4> hmsf{};    // hours, minutes, seconds, frames
    // 400,000 units are 40 ms, which is 25 frames per second.
    std::int64_t frameDuration = 400'000;
};

// A graph that answers as scripted and writes down every call as a word, so a test can compare the
// whole conversation. A call after Release is written with a "!" (it must never happen).
class ScriptedGraph : public CShowpipe {
public:
    bool initialOk = true;
    int verifyStatus = kVerifyStatusOk;
    // Handed out only when verifyStatus is kVerifyStatusOk; otherwise the caller's variable keeps
    // its value.
    std::int64_t measured = 0;
    // Unlike the two lists below, this one does not repeat its last entry: an open past its end
    // fails.
    std::vector<bool> opens{true, true};      // results of the first and second OpenFile
    // Must not be empty, because the lookup takes size() - 1 as its last index. The same holds for
    // infoResults.
    std::vector<Header> headers{Header{}};    // what GetFileInformation reports per open (the last repeats)
    std::vector<bool> infoResults{true};      // its result per open (the last repeats)
    bool imageOk = true;

    std::string calls;

    bool OpenFile(const QString&) override
    {
        Note("Open");
        // Failed opens count too, so the answers of GetFileInformation belong to the attempt, not
        // to the successful open. With opens {false, true} the first read already uses index 1.
        const std::size_t n = m_openCount++;
        return n < opens.size() && opens[n];
    }
    // The comma operator records the call first and then yields the scripted result.
    bool Initial() override { return Note("Initial"), initialOk; }
    bool Uninitial() override { return Note("Uninitial"), true; }
    void Release() override
    {
        // Noted before the flag is set, so the first Release appears plain and a second one would
        // appear as "!Release".
        Note("Release");
        m_released = true;
    }
    bool CloseFile() override { return Note("Close"), true; }
    bool GetFileInformation(tagMEDIAFILEINFO* info) override
    {
        Note("Info");
        // The index of the latest open. Without the test for 0 the unsigned subtraction would wrap
        // and select the last entry instead of the first.
        const std::size_t n = m_openCount == 0 ? 0 : m_openCount - 1;
        const Header& h = headers[std::min(n, headers.size() - 1)];
        const bool ok = infoResults[std::min(n, infoResults.size() - 1)];
        *info = tagMEDIAFILEINFO{};
        // The record is filled on failure as well, so a test can tell whether the code under test
        // keeps or clears what a failed read left.
        info->status = ok ? 0 : 77;  // what the graph leaves behind on failure is its own business
        info->hours = h.hmsf[0];
        info->minutes = h.hmsf[1];
        info->seconds = h.hmsf[2];
        info->frames = h.hmsf[3];
        info->frameDuration = h.frameDuration;
        info->width = 720;
        info->height = 576;
        return ok;
    }
    bool GetFirstImage(MediaPicture& picture, PictureFormat format) override
    {
        Note("Image");
        // A scripted failure skips Allocate and leaves the picture as it was. Passing the format
        // on lets a test see which one reached the graph.
        return imageOk && picture.Allocate(format, 2, 2);
    }
    int VerifyMediaFile(const QString&, unsigned verification, std::int64_t& measuredHns) override
    {
        // The argument is part of the word, so a wrong verification value fails the comparison
        // just as a missing call would.
        Note("Verify(" + std::to_string(verification) + ")");
        if (verifyStatus == kVerifyStatusOk)
            measuredHns = measured;
        return verifyStatus;
    }
    void SetIfTransformFrameRate(int transform) override { Note("Rate(" + std::to_string(transform) + ")"); }
    void SetMpeg2DemultiplexerNumber(unsigned number) override { Note("Demux(" + std::to_string(number) + ")"); }

private:
    // Joins the words with single spaces and no trailing one, which is the form the expected
    // strings must have.
    void Note(const std::string& word)
    {
        if (!calls.empty())
            calls += ' ';
        calls += m_released ? "!" + word : word;
    }
    std::size_t m_openCount = 0;
    // Never reset, so each conversation needs a graph of its own.
    bool m_released = false;
};

// The 3 is the verification value that the test below passes in. The file is verified once, before
// the first open, and Uninitial comes before Release.
const std::string kOneAttemptOk = "Initial Verify(3) Rate(0) Open Info Close Uninitial Release";
// A second attempt switches the demultiplexer and sets the rate again, but does not verify again.
// The first file is closed before the second open.
const std::string kTwoAttempts = "Initial Verify(3) Rate(0) Open Info Close Demux(1) Rate(0) Open Info Close Uninitial Release";

// Rows are filled by position, so the order of the members matters. The last three have defaults,
// which lets an ordinary row end at its calls.
struct AnalyzedCase {
    const char* name;
    const char* path;
    std::int64_t measured;
    std::vector<Header> headers;
    bool expected;
    // Not compared when initialOk is false, since the record must then be untouched.
    std::int32_t status;
    std::string calls;
    bool initialOk = true;
    int verifyStatus = kVerifyStatusOk;
    std::vector<bool> opens{true, true};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the object's bytes.
void PrintTo(const AnalyzedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnalyzedInformation : public ::testing::TestWithParam<AnalyzedCase> {};

TEST_P(AnalyzedInformation, FollowsTheLengthRulesAndReleasesOnce)
{
    const AnalyzedCase& c = GetParam();
    ScriptedGraph graph;
    graph.initialOk = c.initialOk;
    graph.verifyStatus = c.verifyStatus;
    graph.measured = c.measured;
    graph.opens = c.opens;
    graph.headers = c.headers;
    tagMEDIAFILEINFO info{};
    info.width = 1234;  // shows whether the record was touched
    // Runs first, because the calls and the record checked below are its results.
    EXPECT_EQ(reelwick::GetAnalyzedSteps(graph, QString::fromUtf8(c.path), 3, info), c.expected);
    EXPECT_EQ(graph.calls, c.calls);
    if (!c.initialOk) {
        EXPECT_EQ(info.width, 1234);  // untouched
        return;
    }
    EXPECT_EQ(info.status, c.status);
    if (c.expected) {
        EXPECT_EQ(info.width, 720);  // the graph's record, kept
    } else {
        // Comparing the whole record catches any field left over from the graph, such as the width
        // of 720 it fills in before a length mismatch is found.
        tagMEDIAFILEINFO zero{};
        zero.status = c.status;
        EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << "a failed probe leaves a zeroed record with its status";
    }
}

// Hns(24, 1) is 24 × 10,000,000 + 1 = 240,000,001 units. Hns(15, 9'999'999) is 159,999,999, one
// unit short of 16 s.
Header Hns(std::int64_t seconds, std::int64_t extraUnits = 0)
{
    // Frame duration 1: the frames field counts single 100-ns units, so boundaries can be exact.
    return Header{{0, 0, static_cast<int>(seconds), static_cast<int>(extraUnits)}, 1};
}

// A checked length is refused when it differs from the measured one by more than 4 s or by more
// than half of it; both limits themselves pass. Against 20 s, 240,000,001 units are 40,000,001 off
// and fail, while 24 s passes. Against 6 s, 9 s is exactly half off and passes. One frame of
// 400,000 units on top of 24 s is enough to fail. A single header repeats, so a mismatch there
// costs both attempts. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzedInformation,
    ::testing::Values(
        AnalyzedCase{"GraphCannotBePrepared", "a.mpg", 0, {Hns(1)}, false, 0, "Initial Release", false},
        AnalyzedCase{"VerifierRefuses", "a.mpg", 0, {Hns(1)}, false, kVerifyStatusDamaged, "Initial Verify(3) Uninitial Release", true,
                     kVerifyStatusDamaged},
        AnalyzedCase{"OpenFailsTwice", "a.mpg", 20 * kSecond, {Hns(20)}, false, kMediaStatusCannotOpen,
                     "Initial Verify(3) Rate(0) Open Close Demux(1) Rate(0) Open Close Uninitial Release", true, kVerifyStatusOk, {false, false}},
        // The alternative demuxer reads what the first could not: reported normally.
        AnalyzedCase{"SecondDemuxerOpens", "a.mpg", 20 * kSecond, {Hns(20)}, true, kMediaStatusOk,
                     "Initial Verify(3) Rate(0) Open Close Demux(1) Rate(0) Open Info Close Uninitial Release", true, kVerifyStatusOk,
                     {false, true}},
        // The first demuxer misjudges the length, the alternative one gets it right.
        AnalyzedCase{"SecondDemuxerAgrees", "a.vob", 20 * kSecond, {Hns(40), Hns(20)}, true, kMediaStatusOk, kTwoAttempts},
        AnalyzedCase{"Within4Seconds", "a.mpg", 20 * kSecond, {Hns(24)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"OneUnitBeyond4Seconds", "a.mpg", 20 * kSecond, {Hns(24, 1)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        AnalyzedCase{"ShortBy4Seconds", "a.mpg", 20 * kSecond, {Hns(16)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"ShortByOneUnitMore", "a.mpg", 20 * kSecond, {Hns(15, 9'999'999)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        // 3.5 s off 6 s: under 4 s, but more than half the measured length.
        AnalyzedCase{"RatioAlone", "a.mpg", 6 * kSecond, {Hns(9, 5'000'000)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        AnalyzedCase{"RatioExactlyHalf", "a.mpg", 6 * kSecond, {Hns(9)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"RatioJustOverHalf", "a.mpg", 6 * kSecond, {Hns(9, 1)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        // A measured length of 0 has no ratio: only a header length of 0 agrees with it.
        AnalyzedCase{"MeasuredZeroHeaderZero", "a.mpg", 0, {Hns(0)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"MeasuredZeroHeaderOneUnit", "a.mpg", 0, {Hns(0, 1)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        // Frames count at the header's own frame duration.
        AnalyzedCase{"FramesAtFrameDuration", "a.dat", 20 * kSecond, {Header{{0, 0, 24, 1}, 400'000}}, false, kMediaStatusLengthMismatch,
                     kTwoAttempts},
        AnalyzedCase{"HoursAndMinutesCount", "a.mpg", 3723 * kSecond, {Header{{1, 2, 3, 0}, 400'000}}, true, kMediaStatusOk, kOneAttemptOk},
        // Only mpg, dat and vob (in any case) take the check.
        AnalyzedCase{"UpperCaseMpgIsChecked", "/media/NEWS.MPG", 20 * kSecond, {Hns(40)}, false, kMediaStatusLengthMismatch, kTwoAttempts},
        AnalyzedCase{"MpegIsNotChecked", "/media/news.mpeg", 20 * kSecond, {Hns(40)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"MxfIsNotChecked", "/media/news.mxf", 20 * kSecond, {Hns(40)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"OnlyTheLastDotCounts", "/media/a.mpg.mxf", 20 * kSecond, {Hns(40)}, true, kMediaStatusOk, kOneAttemptOk},
        AnalyzedCase{"NoDotNoCheck", "/media/mpg", 20 * kSecond, {Hns(40)}, true, kMediaStatusOk, kOneAttemptOk}),
    [](const auto& info) { return std::string(info.param.name); });

struct FetchCase {
    const char* name;
    bool initialOk;
    std::vector<bool> opens;
    // Indexed by attempt, with the last entry repeating: {true} also serves a read that happens
    // only after the second open.
    std::vector<bool> infoResults;
    bool expected;
    std::string calls;
};

void PrintTo(const FetchCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlainInformation : public ::testing::TestWithParam<FetchCase> {};

// This path has no verification and no length check, so a read that succeeds ends it. A failed
// open and a failed read both lead to the second attempt.
TEST_P(PlainInformation, RetriesWithTheMpegDemuxerAndReleasesOnce)
{
    const FetchCase& c = GetParam();
    ScriptedGraph graph;
    graph.initialOk = c.initialOk;
    graph.opens = c.opens;
    graph.infoResults = c.infoResults;
    tagMEDIAFILEINFO info{};
    info.width = 1234;
    EXPECT_EQ(reelwick::GetInformationSteps(graph, "a.mpg", info), c.expected);
    EXPECT_EQ(graph.calls, c.calls);
    if (!c.initialOk) {
        EXPECT_EQ(info.width, 1234);
    } else if (c.expected) {
        EXPECT_EQ(info.status, 0);
    } else if (graph.calls.find("Info") != std::string::npos) {
        // Unlike the analyzed probe, this one does not replace the status. When both opens fail
        // nothing was read, and the status is left unchecked.
        EXPECT_EQ(info.status, 77);  // as the graph left it
    }
}

// Serves both the case where the second read succeeds and the one where it fails: the calls are
// identical and only the result differs.
const std::string kPlainRetry = "Initial Rate(0) Open Info Close Demux(1) Rate(0) Open Info Close Uninitial Release";

// Close is expected after a failed open too, and Uninitial is left out only when Initial itself
// failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainInformation,
    ::testing::Values(FetchCase{"GraphCannotBePrepared", false, {true}, {true}, false, "Initial Release"},
                      FetchCase{"FirstOpenReads", true, {true}, {true}, true, "Initial Rate(0) Open Info Close Uninitial Release"},
                      FetchCase{"FirstReadFailsSecondReads", true, {true, true}, {false, true}, true, kPlainRetry},
                      FetchCase{"BothReadsFail", true, {true, true}, {false, false}, false, kPlainRetry},
                      FetchCase{"FirstOpenFailsSecondReads", true, {false, true}, {true}, true,
                                "Initial Rate(0) Open Close Demux(1) Rate(0) Open Info Close Uninitial Release"},
                      FetchCase{"BothOpensFail", true, {false, false}, {true}, false,
                                "Initial Rate(0) Open Close Demux(1) Rate(0) Open Close Uninitial Release"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both reasons for a retry: an open that fails, and an open that succeeds but yields no
// picture.
TEST(FirstFrame, RetriesAndReleasesOnce)
{
    ScriptedGraph graph;
    graph.opens = {false, true};
    MediaPicture picture;
    EXPECT_TRUE(reelwick::GetFirstFrameSteps(graph, "a.mpg", picture, PictureFormat::YCbCr422));
    EXPECT_EQ(graph.calls, "Initial Rate(0) Open Close Demux(1) Rate(0) Open Image Close Uninitial Release");
    EXPECT_EQ(picture.Format(), PictureFormat::YCbCr422);

    // A fresh graph, since the first has already been released and would mark every further call
    // with "!".
    ScriptedGraph none;
    none.imageOk = false;
    MediaPicture empty;
    EXPECT_FALSE(reelwick::GetFirstFrameSteps(none, "a.wav", empty, PictureFormat::Bgra));
    // Both opens succeed here, so each must be closed although no picture came, and the failure is
    // reported only after the second attempt.
    EXPECT_EQ(none.calls, "Initial Rate(0) Open Image Close Demux(1) Rate(0) Open Image Close Uninitial Release");
}

}  // namespace
