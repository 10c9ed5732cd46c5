// libFuzzer target: any bytes as a caption package, unpacked into a fresh folder under a watched
// root. It aborts when anything appears outside the package's unpack folder, when a refused package
// leaves anything behind, or when an accepted one leaves a file that is not exactly its record
// (half-written, or a temporary name). Memory that follows a claimed length is the sanitizers' part.
#include "Figmora/CgPackage.h"
#include "Figmora/CgPackageFormat.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "cgpackage-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return root;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What an accepted package must leave: native relative path -> bytes, the last record of a name
// winning. Parsed here on its own, trusting nothing of the library's reader.
std::map<std::string, std::string> Expected(const std::uint8_t* data, std::size_t size)
{
    std::map<std::string, std::string> out;
    for (std::size_t offset = 0; offset + figmora::kRecordHeaderBytes <= size;) {
        QString name;
        for (std::size_t i = 0; i < 127; ++i) {
            const char16_t unit = char16_t(data[offset + i * 2] | (data[offset + i * 2 + 1] << 8));
            if (!unit)
                break;
            name.append(QChar(unit));
        }
        const std::uint32_t length = figmora::ReadBigEndian32(data + offset + figmora::kEntryNameFieldBytes);
        const std::size_t begin = offset + figmora::kRecordHeaderBytes;
        if (length > size - begin)
            std::abort();  // the library accepted a record past the end
        name.replace(u'\\', u'/');
        out[QFile::encodeName(name).toStdString()] = std::string(reinterpret_cast<const char*>(data + begin), length);
        offset = begin + length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path work = Root() / "w";
    fs::remove_all(work);
    fs::create_directories(work);
    {
        std::ofstream out(work / "x.cg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CgPackage package;
    QString folder;
    const int result = package.Unpack(QString::fromStdString((work / "x.cg").string()), folder);

    const fs::path unpacked = work / "x.cg.d";
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        const fs::path& p = entry.path();
        if (p == work || p == work / "x.cg")
            continue;
        const auto rel = p.lexically_relative(unpacked);
        if (rel.empty() || *rel.begin() == "..")
            std::abort();  // outside the unpack folder
        if (!result)
            std::abort();  // a refused package leaves nothing
    }
    if (result) {
        const auto expected = Expected(data, size);
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
            if (entry.is_symlink())
                std::abort();
            if (!entry.is_regular_file())
                continue;
            ++files;
            const auto it = expected.find(entry.path().lexically_relative(unpacked).string());
            if (it == expected.end() || ReadAll(entry.path()) != it->second)
                std::abort();  // a temporary name, or a half-written file
        }
        if (files != expected.size())
            std::abort();
    }
    fs::remove_all(work);
    return 0;
}
