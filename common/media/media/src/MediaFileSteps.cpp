/*
 * Probes a media file for its information, its first picture or a verified analysis by driving a
 * graph through open, read and close. Each probe gets a second try with the MPEG-2 demultiplexer
 * setting changed if the first fails. The analysis verifies the file before opening it, and for
 * some extensions compares the header's length with the length measured by that verification.
 */
#include "MediaFileSteps.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <functional>

namespace reelwick {

namespace {

// Times are in units of 100 ns, so ten million make a second.
constexpr std::int64_t kHnsPerSecond = 10'000'000;
constexpr std::int64_t kMaxDifferenceHns = 4 * kHnsPerSecond;
constexpr double kMaxDifferenceRatio = 0.5;

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("media.reelwick"));
}

void Finish(CShowpipe& graph)
{
    graph.Uninitial();
    graph.Release();
}

// Open and fetch, once with FFmpeg's own demuxer choice and once more with the MPEG-2 demuxers forced.
bool OpenAndFetch(CShowpipe& graph, const QString& path, const std::function<bool()>& fetch)
{
    if (!graph.Initial()) {
        graph.Release();
        return false;
    }
    graph.SetIfTransformFrameRate(0);
    bool result = graph.OpenFile(path) && fetch();
    if (!result) {
        // Also reached when OpenFile itself failed, so the second try starts from a closed graph.
        graph.CloseFile();
        graph.SetMpeg2DemultiplexerNumber(1);
        graph.SetIfTransformFrameRate(0);
        result = graph.OpenFile(path) && fetch();
    }
    graph.CloseFile();
    Finish(graph);
    return result;
}

}  // namespace

bool TakesLengthCheck(const QString& path)
{
    // Without a dot lastIndexOf gives -1 and mid(0) keeps the whole path, so a file named just
    // "mpg" matches.
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    return extension == QLatin1String("mpg") || extension == QLatin1String("dat") || extension == QLatin1String("vob");
}

// Both limits must hold. A header of 63 s against 60 s measured differs by 3 s, a ratio of 0.05,
// and passes; 3 s against 1.5 s is within 4 s but has a ratio of 1.0 and fails.
bool HeaderLengthAgrees(const tagMEDIAFILEINFO& info, std::int64_t measuredHns)
{
    // 128 bits: a damaged header may hold any 32-bit field values.
    const __int128 header = (static_cast<__int128>(info.hours) * 3600 + static_cast<__int128>(info.minutes) * 60 + info.seconds) * kHnsPerSecond +
                            static_cast<__int128>(info.frames) * info.frameDuration;
    const __int128 difference = header > measuredHns ? header - measuredHns : measuredHns - header;
    if (difference > kMaxDifferenceHns)
        return false;
    // Keeps the division below from a zero or negative length.
    if (measuredHns <= 0)
        return difference == 0;
    return static_cast<double>(difference) / static_cast<double>(measuredHns) <= kMaxDifferenceRatio;
}

bool GetInformationSteps(CShowpipe& graph, const QString& path, tagMEDIAFILEINFO& info)
{
    return OpenAndFetch(graph, path, [&] { return graph.GetFileInformation(&info); });
}

bool GetFirstFrameSteps(CShowpipe& graph, const QString& path, MediaPicture& picture, PictureFormat format)
{
    return OpenAndFetch(graph, path, [&] { return graph.GetFirstImage(picture, format); });
}

// On failure info is blank except for its status, which tells the caller why.
bool GetAnalyzedSteps(CShowpipe& graph, const QString& path, unsigned verification, tagMEDIAFILEINFO& info)
{
    if (!graph.Initial()) {
        graph.Release();
        return false;
    }
    std::int64_t measured = 0;
    const int status = graph.VerifyMediaFile(path, verification, measured);
    // A file that fails verification is never opened, and there is no second try.
    if (status != kVerifyStatusOk) {
        info = tagMEDIAFILEINFO{};
        info.status = status;
        Finish(graph);
        return false;
    }
    const bool checkLength = TakesLengthCheck(path);
    // Each run overwrites info, so after two failures the status of the second is the one
    // reported.
    auto attempt = [&]() -> bool {
        graph.SetIfTransformFrameRate(0);
        if (!graph.OpenFile(path)) {
            info = tagMEDIAFILEINFO{};
            info.status = kMediaStatusCannotOpen;
            return false;
        }
        graph.GetFileInformation(&info);
        if (checkLength && !HeaderLengthAgrees(info, measured)) {
            LOG4CPLUS_WARN(Logger(), "[media file] \"" << path.toStdString() << "\": header length " << info.hours << ":" << info.minutes
                                                        << ":" << info.seconds << "." << info.frames << " disagrees with the measured "
                                                        << measured << " x 100 ns");
            info = tagMEDIAFILEINFO{};
            info.status = kMediaStatusLengthMismatch;
            return false;
        }
        info.status = kMediaStatusOk;
        return true;
    };
    bool result = attempt();
    if (!result) {
        graph.CloseFile();
        graph.SetMpeg2DemultiplexerNumber(1);
        result = attempt();
    }
    graph.CloseFile();
    Finish(graph);
    return result;
}

}  // namespace reelwick
