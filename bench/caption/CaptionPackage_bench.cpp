// Caption packages open as their items go on air, so unpacking may cost little more than writing
// the files it holds. A package of about 60 MB (three 1920 x 1080 pictures, 200 animation frames)
// is unpacked and packed beside writing the same bytes directly, in interleaved rounds:
//   - unpack (check every name and length, copy each record to a temporary file, rename all) within
//     2x of writing the same files directly into a fresh folder;
//   - pack (plan the names, write every record, sync, rename over the old package) within 2x of
//     writing the same bytes as one file and syncing it, the least any durable save does.
// Results are checked first: the unpacked files are the written ones, byte for byte.
#include "BenchVerdict.h"

#include "Figmora/CgPackage.h"
#include "Figmora/CgPackageNames.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;
constexpr int kPictures = 3;
constexpr std::size_t kPictureBytes = std::size_t(1920) * 1080 * 4;  // an uncompressed 1080 frame
constexpr int kFrames = 200;
constexpr std::size_t kFrameBytes = 170 * 1024;                       // a compressed PNG frame

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

std::string RandomBytes(std::size_t n, std::mt19937_64& random)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t r = random();
        std::memcpy(&s[i], &r, 8);
    }
    return s;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Relative native path -> bytes: the files a package holds.
using Files = std::map<std::string, std::string>;

void WriteDirectly(const fs::path& root, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        fs::create_directories((root / name).parent_path());
        WriteFile(root / name, bytes);
    }
}

bool SameTree(const fs::path& root, const Files& files)
{
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        ++count;
        const auto it = files.find(entry.path().lexically_relative(root).string());
        if (it == files.end() || ReadFile(entry.path()) != it->second)
            return false;
    }
    return count == files.size();
}

void WriteOneSynced(const fs::path& path, const Files& files)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const auto& [name, bytes] : files) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
    }
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int main()
{
    bench::Verdicts verdicts("CaptionPackage_bench");
    std::string pattern = (fs::temp_directory_path() / "caption-package-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        verdicts.CheckResult(false, "cannot make a temporary folder");
        return verdicts.ExitCode();
    }
    const fs::path dir(pattern);
    std::mt19937_64 random(60);

    // The sources, as an editing station has them.
    Files files;
    fs::create_directories(dir / "src" / "anim");
    figmora::CgPackageNames plan;
    WriteFile(dir / "src" / "page.xml", "<cgprj/>");
    plan.AddProject(Q(dir / "src" / "page.xml"));
    files["page.xml"] = "<cgprj/>";
    for (int i = 1; i <= kPictures; ++i) {
        const std::string name = "picture" + std::to_string(i) + ".tga";
        files["img/" + name] = RandomBytes(kPictureBytes, random);
        WriteFile(dir / "src" / name, files["img/" + name]);
        plan.AddFile("img", Q(dir / "src" / name));
    }
    QStringList frames;
    for (int i = 1; i <= kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "run%04d.png", i);
        files[std::string("img/Animation1/") + name] = RandomBytes(kFrameBytes, random);
        WriteFile(dir / "src" / "anim" / name, files[std::string("img/Animation1/") + name]);
        frames.push_back(Q(dir / "src" / "anim" / name));
    }
    plan.AddAnimation(1, frames);
    std::size_t total = 0;
    for (const auto& [name, bytes] : files)
        total += bytes.size();
    std::printf("package of %zu files, %.1f MB\n", files.size(), double(total) / 1e6);

    const fs::path package = dir / "page.cg";
    const auto pack = [&] {
        WriteFile(dir / "src" / "page.xml", "<cgprj/>");  // packing consumes the project XML
        CgPackage writer;
        return writer.Create(Q(package)) == 1 && writer.PackProject(Q(dir / "src" / "page.xml"), plan) == 1;
    };
    const fs::path unpacked = dir / "page.cg.d";
    const fs::path direct = dir / "direct";
    CgPackage reader;
    QString folder;
    const bool packed = pack();
    const bool same = packed && reader.Unpack(Q(package), folder) == 1 && SameTree(unpacked, files);
    WriteDirectly(direct, files);
    if (!verdicts.CheckResult(same && SameTree(direct, files), "the unpacked package is not the files packed")) {
        fs::remove_all(dir);
        return verdicts.ExitCode();
    }

    std::vector<double> unpackMs, directMs, packMs, oneFileMs;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(unpacked);
        fs::remove_all(direct);
        unpackMs.push_back(bench::TimeMs([&] { reader.Unpack(Q(package), folder); }));
        directMs.push_back(bench::TimeMs([&] { WriteDirectly(direct, files); }));
        packMs.push_back(bench::TimeMs(pack));
        oneFileMs.push_back(bench::TimeMs([&] { WriteOneSynced(dir / "one.bin", files); }));
    }
    std::printf("median ms: unpack %.1f, direct write %.1f, pack %.1f, one synced file %.1f\n", bench::Median(unpackMs),
                bench::Median(directMs), bench::Median(packMs), bench::Median(oneFileMs));
    verdicts.Judge("unpack 60 MB vs writing its files directly", bench::Ratios(unpackMs, directMs), bench::Better::Lower, 2.0);
    verdicts.Judge("pack 60 MB vs writing it as one synced file", bench::Ratios(packMs, oneFileMs), bench::Better::Lower, 2.0);
    fs::remove_all(dir);
    return verdicts.ExitCode();
}
