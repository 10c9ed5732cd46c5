// Writes the seeds of Showpipe_media_fuzz into <corpus>/Showpipe_media_fuzz/: small clips in the
// containers the suite plays, and damaged ones made from them (cut short, a run of bytes overwritten,
// the head zeroed), a text file and an empty file under a clip's name. Each seed's first byte is the
// fuzz target's choice of extension. Written after each build, so no binary clip lives in the tree.
#include "ClipWriter.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The target's extension table: ".mpg", ".ts", ".mkv", ".mp4", ".mov", ".mxf", ".avi", ".wav".
std::vector<std::uint8_t> Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Seed(const std::filesystem::path& folder, const std::string& name, std::uint8_t extension,
          const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(extension));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Showpipe_media_fuzz";
    std::filesystem::create_directories(folder);
    const std::filesystem::path scratch = folder / "scratch";
    std::filesystem::create_directories(scratch);
    struct Kind {
        const char* name;
        const char* ext;
        std::uint8_t index;
        showpipe_test::ClipCodec codec;
        bool sound;
    };
    const Kind kinds[] = {{"mpeg2", ".mpg", 0, showpipe_test::ClipCodec::Mpeg2, false},
                          {"mpeg2", ".ts", 1, showpipe_test::ClipCodec::Mpeg2, false},
                          {"ffv1", ".mkv", 2, showpipe_test::ClipCodec::Ffv1, true},
                          {"mpeg2", ".mov", 4, showpipe_test::ClipCodec::Mpeg2, true}};
    try {
        for (const Kind& k : kinds) {
            showpipe_test::ClipRecipe recipe;
            recipe.codec = k.codec;
            recipe.width = 64;
            recipe.height = 48;
            recipe.frames = 4;
            recipe.sound = k.sound;
            const std::filesystem::path clip = scratch / (std::string(k.name) + k.ext);
            showpipe_test::WriteClip(clip, recipe);
            const std::vector<std::uint8_t> bytes = Read(clip);
            const std::string base = std::string(k.name) + (k.ext + 1);
            Seed(folder, base + "-whole", k.index, bytes);
            Seed(folder, base + "-cut", k.index, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)});
            std::vector<std::uint8_t> overwritten = bytes;
            for (std::size_t i = overwritten.size() / 3; i < overwritten.size() / 3 + 64 && i < overwritten.size(); ++i)
                overwritten[i] ^= 0x5A;
            Seed(folder, base + "-overwritten", k.index, overwritten);
            std::vector<std::uint8_t> zeroed = bytes;
            for (std::size_t i = 0; i < 32 && i < zeroed.size(); ++i)
                zeroed[i] = 0;
            Seed(folder, base + "-head-zeroed", k.index, zeroed);
        }
        const std::string note = "This is a note, not a clip.\n";
        Seed(folder, "text-as-mpg", 0, {note.begin(), note.end()});
        Seed(folder, "empty-as-mpg", 0, {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the media seeds: %s\n", e.what());
        std::filesystem::remove_all(scratch);
        return 1;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
