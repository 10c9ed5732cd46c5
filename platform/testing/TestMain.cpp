#include <gtest/gtest.h>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#ifdef AIRVANE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Tests, and the programs they start, keep what Qt and the libraries write for a user (settings,
// file-dialog history, caches) in a home of the build's own, never in the user's: set before the
// application object reads any of it.
void UseTheTestHome()
{
    const std::filesystem::path home = AIRVANE_TEST_HOME;
    std::error_code ec;
    std::filesystem::create_directories(home / ".config", ec);
    const auto set = [](const char* name, const std::filesystem::path& path) { ::setenv(name, path.c_str(), 1); };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home / ".config");
    set("XDG_DATA_HOME", home / ".local/share");
    set("XDG_STATE_HOME", home / ".local/state");
    set("XDG_CACHE_HOME", home / ".cache");
}

}  // namespace

int main(int argc, char** argv)
{
    UseTheTestHome();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    log4cplus::Initializer logInit;
    log4cplus::BasicConfigurator::doConfigure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
