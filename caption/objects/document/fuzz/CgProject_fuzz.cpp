// libFuzzer target: any bytes as the project XML inside a caption package. The bytes become the one
// record of a package "p.cg" in a private folder, which both readers open (the page renderer's and
// the editor's). Either may refuse the page or leave objects out; neither may crash, read past what
// it was given, or hand over objects of a page it refused. Picture and text names in the project
// resolve inside the unpack folder, which holds nothing else, so only the names are exercised.
#include "Figmora/CCgObject.h"
#include "Figmora/CgDrawContext.h"
#include "Figmora/CgFileOper.h"
#include "Figmora/CgPackageFormat.h"
#include "Typeplan/FakeTextLayer.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "cgproject-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return root;
}

// One record named "p.xml" holding the bytes: a 255-byte UTF-16LE name field, the big-endian length.
void WritePackage(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::string bytes(figmora::kEntryNameFieldBytes, '\0');
    const char name[] = "p.xml";
    for (std::size_t i = 0; i + 1 < sizeof name; ++i)
        bytes[i * 2] = name[i];
    const auto n = std::uint32_t(size);
    bytes += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    bytes.append(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;  // the bounds on a project are tested apart; the fuzzer's time goes to structure
    static const auto layer = std::make_shared<typeplan::FakeTextLayer>();
    static const CgDrawContext context{layer};
    const fs::path folder = Root() / "page";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const fs::path package = folder / "p.cg";
    WritePackage(package, data, size);
    const QString path = QString::fromStdString(package.string());

    {
        CgFileOper oper;
        std::vector<std::unique_ptr<CCgObject>> objects;
        std::uint32_t maxId = 0;
        const bool opened = oper.OpenCgFile(path, objects, &context, maxId);
        if (!opened && !objects.empty())
            std::abort();  // a refused page hands nothing over
        if (objects.size() > std::size_t(figmora::kMaxPageObjects))
            std::abort();
        for (auto& object : objects)
            object->Uninit();
    }
    {
        CgFileOper oper;
        std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount> types;
        for (int i = 0; i < figmora::kObjectTypeCount; ++i)
            types[std::size_t(i)].type = i;
        LayeredList layers;
        std::uint32_t maxId = 0;
        const bool opened = oper.OpenCgFile(path, types.data(), &layers, &context, maxId, {31, 31}, 720, 576,
                                            figmora::kObjectTypeCount);
        std::size_t handed = 0;
        for (auto& entry : types) {
            handed += entry.objects.size();
            for (CCgObject* object : entry.objects) {
                object->Uninit();
                delete object;
            }
        }
        if (!opened && (handed != 0 || !layers.empty()))
            std::abort();
    }
    return 0;
}
