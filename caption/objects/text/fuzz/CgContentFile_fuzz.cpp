// libFuzzer target: any bytes as a caption text content file (the "TEXT\..." files of a package,
// and the files content lists name). The first byte picks how the file is read: bit 0 keeps line
// breaks (the multi-line text's way) or drops them; the rest is the file. The file is read as the
// text objects read it (UTF-16LE after its byte-order mark, GBK otherwise), split into the rows of
// a multi-line text, and reversed by words. Nothing may crash or read past the file; the text read
// never holds more characters than the file has bytes.
#include "Figmora/CCgTextObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CgDrawContext.h"
#include "Typeplan/FakeTextLayer.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& File()
{
    static const fs::path file = [] {
        std::string pattern = (fs::temp_directory_path() / "cgcontent-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern) / "list.txt";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    const bool keepLineBreaks = (data[0] & 1) != 0;
    std::ofstream(File(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    const QString path = QString::fromStdString(File().string());

    QString text;
    if (!CCgTextObject::read_text(text, path, -1, keepLineBreaks ? 1 : 0))
        std::abort();  // a regular file within the size bound is always read
    if (std::size_t(text.size()) > size - 1)
        std::abort();
    QString reversed = text.left(4096);
    CCgTextObject::MakeStringReverseBySpace(reversed, data[0] & 2);

    static const auto layer = std::make_shared<typeplan::FakeTextLayer>();
    static const CgDrawContext context{layer};
    CCgTextObjectEx multi;
    multi.SetHDC(&context);
    multi.initMutiline(path, 1);
    multi.Uninit();
    return 0;
}
