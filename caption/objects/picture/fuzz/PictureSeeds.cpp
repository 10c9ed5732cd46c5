// Writes the seed pictures of the picture fuzz targets into <corpus>/FigmoraPng_fuzz and
// <corpus>/FigmoraTga_fuzz: one small file per colour type, depth and packing the readers handle,
// made here so that no binary picture sits in the source tree. Run by the fuzz build.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// One row of the PNG table in main, which WritePng turns into one file. The `palette` flag must
// agree with `colorType`: it alone decides whether a PLTE chunk is set, and libpng refuses to
// write a palette picture without one.
struct PngSeed {
    const char* name;
    int width, height, colorType, bitDepth, interlace;
    bool palette, trns;
};

bool WritePng(const std::filesystem::path& path, const PngSeed& s)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Declared ahead of setjmp so that a libpng error jumps back within their scope and the early
    // return still frees them.
    std::vector<Bytes> rows;
    std::vector<png_bytep> rowPointers;
    // libpng reports errors by longjmp to this point, so a failure in the calls below ends here,
    // where the writer and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Has to precede the palette and the row size query, since libpng derives both the palette
    // limit and the row bytes from these values.
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType, s.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.palette) {
        png_color colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        png_set_PLTE(png, info, colours, 4);
        if (s.trns) {
            // Covers the first two of the four colours, index 0 fully transparent and index 1
            // about half; entries past the list count as opaque.
            png_byte alpha[2] = {0, 128};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (s.trns) {
        png_color_16 key{};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < s.height; ++y) {
        // Rows are filled as packed bytes, not pixels. Palette bytes stay within 0 to 3, so at 8
        // bits each is a valid index; other values wrap at 256, as 71 * 7 + 6 * 13 = 575 becomes
        // 63.
        Bytes row(rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(s.palette ? (i + std::size_t(y)) % 4 : i * 7 + std::size_t(y) * 13);
        rows.push_back(std::move(row));
    }
    for (Bytes& row : rows)
        rowPointers.push_back(row.data());
    // libpng keeps only the pointers, so `rows` must stay alive and unresized until the picture is
    // written.
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

// Lays out header, id, colour map and pixel data in file order. `data` is not checked against the
// size or depth, which lets a caller build a truncated picture.
Bytes Tga(unsigned char type, unsigned char depth, int w, int h, unsigned char descriptor, unsigned char idLength,
          bool colourMap, const Bytes& data)
{
    Bytes b(18, 0);
    b[0] = idLength;
    b[1] = colourMap ? 1 : 0;
    b[2] = type;
    if (colourMap) {
        b[5] = 2;   // two entries
        b[7] = 24;  // of 24 bits
    }
    // Sizes are stored low byte first: a width of 300 would give 44, then 1.
    b[12] = static_cast<unsigned char>(w);
    b[13] = static_cast<unsigned char>(w >> 8);
    b[14] = static_cast<unsigned char>(h);
    b[15] = static_cast<unsigned char>(h >> 8);
    b[16] = depth;
    b[17] = descriptor;
    b.insert(b.end(), idLength, 'i');
    if (colourMap)
        b.insert(b.end(), 6, 0x40);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // The file is closed even after a short write, and a failed close counts too because buffered
    // bytes may only reach the disk then.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    const auto pngDir = corpus / "FigmoraPng_fuzz";
    const auto tgaDir = corpus / "FigmoraTga_fuzz";
    // Not read afterwards: a folder that could not be made shows up as failed opens, which are
    // counted below.
    std::error_code error;
    std::filesystem::create_directories(pngDir, error);
    std::filesystem::create_directories(tgaDir, error);

    const PngSeed pngs[] = {
        {"grey1.png", 5, 3, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, false, false},
        {"grey4-trns.png", 4, 4, PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE, false, true},
        {"rgb8.png", 4, 3, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, false, false},
        {"grey-alpha.png", 3, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, false, false},
        {"palette-trns.png", 6, 2, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, true, true},
        {"palette2.png", 7, 3, PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, true, false},
        {"rgba16-adam7.png", 9, 7, PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_ADAM7, false, false},
    };
    int failed = 0;
    for (const PngSeed& seed : pngs)
        failed += WritePng(pngDir / seed.name, seed) ? 0 : 1;

    const Bytes rle24 = {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12};
    // A packet's low seven bits plus one give its pixel count, and the top bit marks a run: 0x83
    // repeats one pixel four times, 0x00 carries one literal pixel, filling the 5 x 1 picture.
    const Bytes rle32 = {0x83, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
    Bytes raw24(2 * 2 * 3);
    for (std::size_t i = 0; i < raw24.size(); ++i)
        raw24[i] = static_cast<unsigned char>(i * 17);
    failed += WriteBytes(tgaDir / "raw24.tga", Tga(2, 24, 2, 2, 0, 0, false, raw24)) ? 0 : 1;
    failed += WriteBytes(tgaDir / "raw24-cut.tga", Tga(2, 24, 2, 2, 0, 0, false, Bytes(raw24.begin(), raw24.end() - 2))) ? 0 : 1;
    // With a 3-byte id and a 6-byte map, the packets start at byte 27 instead of 18.
    failed += WriteBytes(tgaDir / "rle24-id-map.tga", Tga(10, 24, 3, 2, 0, 3, true, rle24)) ? 0 : 1;
    failed += WriteBytes(tgaDir / "rle32-topdown.tga", Tga(10, 32, 5, 1, 0x28, 0, false, rle32)) ? 0 : 1;
    if (failed)
        std::fprintf(stderr, "%d seed files could not be written under %s\n", failed, corpus.c_str());
    return failed ? 1 : 0;
}
