// libFuzzer target: a media file as the playlist and the card meet it (a damaged clip, a text file
// or random bytes under a clip's name): probed, its first picture taken, verified whole, then
// decoded through CMediaDecoder until its end or a few dozen pictures. The input's first byte picks
// the file name's extension (the container the graph is told to expect); the rest are the file.
// Nothing may crash, hang or hand a picture of another size than the one announced.
#include "Showpipe/CMediaDecoder.h"
#include "Showpipe/CShowpipe.h"
#include "Showpipe/MediaFileInfo.h"
#include "Showpipe/MediaPicture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using showpipe::AudioSample;
using showpipe::CMediaDecoder;
using showpipe::DecoderSettings;
using showpipe::VideoSample;

namespace {

QTemporaryDir* g_dir = nullptr;
constexpr std::array<const char*, 8> kExtensions = {".mpg", ".ts", ".mkv", ".mp4", ".mov", ".mxf", ".avi", ".wav"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static log4cplus::Initializer initializer;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    static QTemporaryDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::filesystem::path path =
        std::filesystem::path(g_dir->path().toStdString()) / (std::string("clip") + kExtensions[data[0] % kExtensions.size()]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const QString name = QString::fromStdString(path.string());

    {
        CShowpipe probe;
        if (probe.Initial() && probe.OpenFile(name)) {
            tagMEDIAFILEINFO info{};
            probe.GetFileInformation(&info);
            MediaPicture picture;
            if (probe.GetFirstImage(picture, PictureFormat::Bgra) &&
                (picture.IsEmpty() || picture.Width() <= 0 || picture.Height() <= 0))
                std::abort();  // a picture announced without one
            probe.CloseFile();
        }
        std::int64_t measured = 0;
        probe.VerifyMediaFile(name, kVerifyDecodePictures, measured);
        probe.Release();
    }

    {
        CMediaDecoder decoder;
        std::atomic<int> pictures{0};
        std::atomic<bool> ended{false};
        DecoderSettings settings;
        settings.pictureFormat = PictureFormat::Bgra;
        settings.width = 64;
        settings.height = 48;
        settings.paced = false;
        const bool opened = decoder.Open(
            path, settings,
            [&](const VideoSample& sample) {
                if (sample.picture.Width() != 64 || sample.picture.Height() != 48 || sample.picture.IsEmpty())
                    std::abort();  // not the size asked for
                ++pictures;
            },
            [](const AudioSample&) {}, [&] { ended = true; });
        if (opened) {
            decoder.Play();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!ended && pictures < 30 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            decoder.Close();
        }
    }
    std::filesystem::remove(path);
    return 0;
}
