#pragma once
// Small media files made with FFmpeg's libraries for the card's tests: a few frames of video, or a
// stretch of silence, written into a temporary folder.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vexmira_test {

// A video clip of `frames` frames at rateNum/rateDen frames per second, 64 x 36 pixels, FFV1 in the
// container named by the file's extension (".mkv", ".avi"). Throws on failure.
void WriteVideoClip(const std::filesystem::path& path, int frames, int rateNum, int rateDen);

// A WAV file of `milliseconds` of silence at 48 kHz stereo. Throws on failure.
void WriteSilence(const std::filesystem::path& path, int milliseconds);

// The path as the card interface takes it.
std::wstring Wide(const std::filesystem::path& path);

}  // namespace vexmira_test
