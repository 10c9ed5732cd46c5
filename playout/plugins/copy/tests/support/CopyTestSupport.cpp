/*
 * Sets up a temporary station for copy tests and gives them predictable files and a bounded wait.
 * The constructor makes the folders and a host frame pointing at them; tests then write media with
 * fixed bytes and times and add playlist items that name it. WaitForResult polls an engine that
 * the caller has started.
 */
#include "support/CopyTestSupport.h"

#include "Corestead/frame/CCommonFunctions.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace copy_test {

std::string Bytes(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    // i * 7 % 251 runs through 251 values before repeating: i = 0, 1, 36 give 0, 7, 1. Another
    // seed shifts every byte, so files of equal nonzero size differ.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

void SetMTime(const fs::path& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::int64_t MTime(const fs::path& path)
{
    // Zeroed, so a path that stat cannot find gives time 0.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

Station::Station()
{
    // Also creates their common parent, station, which copy_file below needs because it makes no
    // folders.
    for (const fs::path& p : {Media(), Captions(), Lists()})
        fs::create_directories(p);
    // The shipped language tables, so the panel shows its real texts.
    for (const char* table : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang"})
        fs::copy_file(fs::path(AIRVANE_SOURCE_DIR) / "data" / table, m_dir.Path() / "station" / table);
    m_host = std::make_unique<RecordingHost>(QString::fromStdString((m_dir.Path() / "station").string()));
    m_host->m_strMediaDir = QString::fromStdString(Media().string());
    m_host->m_strCGDir = QString::fromStdString(Captions().string());
    m_host->m_strCuefolioDir = QString::fromStdString(Lists().string());
    m_host->m_pCommonFunctions = std::make_unique<CCommonFunctions>(m_host.get());
    m_host->m_pStorage = std::make_unique<CCuefolioStorageObject>(nullptr, nullptr);
}

fs::path Station::WriteMedia(const std::string& relative, std::size_t size, std::int64_t mtime, char seed)
{
    const fs::path path = fs::path(relative).is_absolute() ? fs::path(relative) : Media() / relative;
    fs::create_directories(path.parent_path());
    airvane_test::WriteFileBytes(path, Bytes(size, seed));
    // Comes last, because writing the file sets its time to now.
    SetMTime(path, mtime);
    return path;
}

void Station::AddItem(const QString& media, const QString& caption)
{
    ItemInfo item;
    item.index = m_nextIndex++;
    item.mediapath = media;
    item.cgpath = caption;
    m_host->m_pStorage->InsertItem(item);
}

int WaitForResult(ILogicalCopy& engine)
{
    // Bounded so that an engine that never ends fails its test rather than the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        // 0 means no result yet, so it is also what a timeout returns.
        if (const int result = engine.GetResult(); result != 0)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

}  // namespace copy_test
