// The media copy's throughput to a playout server's share: a clip (1 GiB by default) copied to a
// real smbd on 127.0.0.2 (started here; needs root, else the program says so and ends) by
//  - the engine: CLogicalCopy with a one-item list, as the panel runs it (part file, size check,
//    time, rename; 4 MiB chunks under the process-wide lock, the local file's pages dropped);
//  - a bare libsmbclient loop of equal chunks (open, read 4 MiB, write, close), its own context;
//  - cp into the share's folder on this machine, then fsync: the disk's own speed.
// Every side starts with the local file out of the page cache, so each reads it from the disk.
// Signing is whatever client and server negotiate (smbd's default: off unless required).
// Result check: the engine's and the bare loop's copies equal the clip. Goals: engine time at most
// 1/0.9 of the bare loop's (ratio bare/engine >= 0.9), and at most 1/0.3 of cp's (cp/engine >= 0.3).
// DUPLIQ_BENCH_MIB sets the clip size, DUPLIQ_BENCH_ROUNDS the rounds (default 6).
#include "BenchVerdict.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Dupliq/copy/CLogicalCopy.h"
#include "SharesTesting/SambaServer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <libsmbclient.h>
#include <log4cplus/initializer.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 4 * 1024 * 1024;

int EnvInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

void DropCache(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

bool SameBytes(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(kChunk), q(kChunk);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
            return false;
    }
    return !x && !y;
}

struct BareAccount {
    std::string user, password;
};

void BareAuth(SMBCCTX* c, const char*, const char*, char*, int, char* un, int unl, char* pw, int pwl)
{
    const auto* a = static_cast<const BareAccount*>(smbc_getOptionUserData(c));
    std::snprintf(un, static_cast<std::size_t>(unl), "%s", a->user.c_str());
    std::snprintf(pw, static_cast<std::size_t>(pwl), "%s", a->password.c_str());
}

bool BareCopy(SMBCCTX* c, const fs::path& local, const std::string& url)
{
    const int fd = ::open(local.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    SMBCFILE* f = smbc_getFunctionOpen(c)(c, url.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f == nullptr) {
        ::close(fd);
        return false;
    }
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = smbc_getFunctionWrite(c)(c, f, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ok = smbc_getFunctionClose(c)(c, f) == 0 && ok;
    ::close(fd);
    return ok;
}

bool CpWithFsync(const fs::path& local, const fs::path& target)
{
    std::string cp = "/bin/cp", a = local.string(), b = target.string();
    char* argv[] = {cp.data(), a.data(), b.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/cp", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int fd = ::open(target.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    log4cplus::Initializer logging;
    bench::Verdicts verdicts("DupliqCopy_bench");
    std::string why;
    if (!shares_testing::SambaTestsCanRun(why)) {
        std::printf("skip DupliqCopy_bench: %s\n", why.c_str());
        return 0;
    }
    const std::size_t mib = static_cast<std::size_t>(EnvInt("DUPLIQ_BENCH_MIB", 1024));
    const int rounds = EnvInt("DUPLIQ_BENCH_ROUNDS", 6);

    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path station = root / "station";
    const fs::path share = root / "srv" / "media";
    fs::create_directories(station / "media");
    fs::create_directories(share);
    const fs::path clip = station / "media" / "clip.mxf";
    {
        std::ofstream out(clip, std::ios::binary);
        std::vector<char> block(kChunk);
        std::uint64_t x = 88172645463325252ull;
        for (std::size_t m = 0; m < mib; m += 4) {
            for (std::size_t i = 0; i < block.size(); i += 8) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;  // incompressible, like coded video
                std::memcpy(block.data() + i, &x, 8);
            }
            out.write(block.data(), static_cast<std::streamsize>(std::min(kChunk, (mib - m) * 1024 * 1024)));
        }
    }
    shares_testing::SambaServer server("127.0.0.2", {{"media", share.string()}});
    if (!server.Start(why)) {
        std::printf("check FAILED DupliqCopy_bench: the server does not start: %s\n", why.c_str());
        return bench::kCheckFailed;
    }
    {
        std::ofstream cred(station / "Dupliq.cred");
        cred << server.CredentialSection();
    }
    ::chmod((station / "Dupliq.cred").c_str(), 0600);

    CDCBaseOutFrame host(QString::fromStdString(station.string()));
    host.m_strMediaDir = QString::fromStdString((station / "media").string());
    host.m_pCommonFunctions = std::make_unique<CCommonFunctions>(&host);
    host.m_pStorage = std::make_unique<CCuefolioStorageObject>(nullptr, nullptr);
    ItemInfo item;
    item.index = 0;
    item.mediapath = QStringLiteral("MediaMain\\clip.mxf");
    host.m_pStorage->InsertItem(item);
    CLogicalCopy engine(&host, QStringLiteral("127.0.0.2"));

    BareAccount account{server.User(), server.Password()};
    SMBCCTX* ctx = smbc_new_context();
    smbc_setOptionUserData(ctx, &account);
    smbc_setFunctionAuthDataWithContext(ctx, &BareAuth);
    smbc_setPort(ctx, server.Port());
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    if (smbc_init_context(ctx) == nullptr) {
        std::printf("check FAILED DupliqCopy_bench: libsmbclient does not start\n");
        return bench::kCheckFailed;
    }
    const std::string bareUrl = "smb://127.0.0.2/media/bare.mxf";

    std::vector<double> engineMs, bareMs, cpMs;
    bool checked = false;
    // Each side starts from a cold cache and a disk with nothing left to write (the previous side's
    // dirty pages would otherwise be written during the next one), and the order turns each round.
    const auto settle = [&] {
        ::sync();
        DropCache(clip);
    };
    int result = 0;
    bool bareOk = false, cpOk = false;
    const auto runEngine = [&] {
        fs::remove(share / "clip.mxf");
        settle();
        engineMs.push_back(bench::TimeMs([&] {
            if ((result = engine.StartCopy()) != 0)
                return;
            while ((result = engine.GetResult()) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
        engine.StopCopy();
    };
    const auto runBare = [&] {
        fs::remove(share / "bare.mxf");
        settle();
        bareMs.push_back(bench::TimeMs([&] { bareOk = BareCopy(ctx, clip, bareUrl); }));
    };
    const auto runCp = [&] {
        fs::remove(share / "cp.mxf");
        settle();
        cpMs.push_back(bench::TimeMs([&] { cpOk = CpWithFsync(clip, share / "cp.mxf"); }));
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 3 == 0) {
            runEngine(), runBare(), runCp();
        } else if (r % 3 == 1) {
            runBare(), runCp(), runEngine();
        } else {
            runCp(), runEngine(), runBare();
        }
        if (!checked) {
            checked = true;
            if (!verdicts.CheckResult(result == kCopyResultDone && SameBytes(clip, share / "clip.mxf"),
                                      "the engine's copy differs or it ended with " + std::to_string(result)) ||
                !verdicts.CheckResult(bareOk && SameBytes(clip, share / "bare.mxf"), "the bare loop's copy differs") ||
                !verdicts.CheckResult(cpOk, "cp failed"))
                break;
        }
    }
    smbc_free_context(ctx, 1);
    if (verdicts.CheckFailed())
        return verdicts.ExitCode();
    const auto rate = [mib](const std::vector<double>& ms) {
        std::vector<double> out;
        for (double m : ms)
            out.push_back(static_cast<double>(mib) / (m / 1000.0));
        return out;
    };
    verdicts.Report("engine MiB/s", rate(engineMs));
    verdicts.Report("bare libsmbclient MiB/s", rate(bareMs));
    verdicts.Report("cp+fsync MiB/s", rate(cpMs));
    verdicts.Judge("engine vs bare libsmbclient loop (time ratio bare/engine)", bench::Ratios(bareMs, engineMs),
                   bench::Better::Higher, 0.9);
    verdicts.Judge("engine vs cp with fsync (time ratio cp/engine)", bench::Ratios(cpMs, engineMs), bench::Better::Higher,
                   0.3);
    return verdicts.ExitCode();
}
