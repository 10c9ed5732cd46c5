#pragma once
// Clips for the card's tests, written with the media graph's clip writer (ClipWriter.h) into a
// temporary folder.
#include "ClipWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vexmira_test {

using showpipe_test::ClipRecipe;

// A small clip for the card: `frames` pictures at rateNum/rateDen, 64 x 36 square pixels (16:9),
// FFV1 (lossless) in the container named by the file's extension (".mkv", ".avi"); each picture
// carries its number (markBits). Throws on failure.
ClipRecipe CardClip(int frames, int rateNum = 25, int rateDen = 1);

// WriteClip(path, CardClip(frames, rateNum, rateDen)).
void WriteVideoClip(const std::filesystem::path& path, int frames, int rateNum, int rateDen);

using showpipe_test::WriteClip;
using showpipe_test::WriteSilence;

// The path as the card interface takes it.
std::wstring Wide(const std::filesystem::path& path);

}  // namespace vexmira_test
