/*
 * Checks what a crash leaves behind and what the next start makes of it. The naming functions are
 * called directly with fixed times and ids. The crashes themselves happen in a child process,
 * since the signal ends the process that raises it; the child writes into a temporary root, and
 * the test then reads the folder as the next start would. DecodeNewDumps turns each dump found
 * there into a report with a module line and a trace file, and passes over dumps it has already
 * decoded.
 */
#include "Airvane/CrashDump.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// FormatDumpName returns the length without a terminator, or 0 when the name does not fit; 0
// becomes an empty string here, which no expected name equals.
std::string Name(const char* folder, const char* prefix, const airvane::CivilTime& t, long pid, long tid)
{
    char out[512];
    const std::size_t n = airvane::FormatDumpName(out, sizeof out, folder, prefix, t, pid, tid);
    return n == 0 ? std::string() : std::string(out, n);
}

}  // namespace

TEST(CrashDumpNames, FollowThePatternFromFixedClockAndIds)
{
    const airvane::CivilTime t{2026, 3, 7, 9, 5, 1};
    // Of a revision range such as "3855:3856" the part after the colon is used; a plain number
    // passes through unchanged.
    const std::string prefix = airvane::DumpPrefix("2.1.0.0", airvane::BuildNumberOf("3855:3856"));
    EXPECT_EQ(prefix, "Airvane-2.1.0.0-svn3856");
    EXPECT_EQ(Name("/run/DumpFile/", prefix.c_str(), t, 4321, 4325),
              "/run/DumpFile/Airvane-2.1.0.0-svn3856-20260307-090501-4321-4325.dmp");
    // An empty version keeps its separator, hence the two dashes in a row.
    EXPECT_EQ(airvane::DumpPrefix("", "3856"), "Airvane--svn3856");
    EXPECT_EQ(airvane::BuildNumberOf("3856"), "3856");
    // A name that does not fit is refused rather than cut into another file's name.
    char small[20];
    // Folder and prefix alone need 5 + 23 = 28 characters, so 20 bytes cannot hold the name.
    EXPECT_EQ(airvane::FormatDumpName(small, sizeof small, "/run/", prefix.c_str(), t, 1, 1), 0u);
}

TEST(CrashDumpNames, CivilTimeMatchesTheCalendar)
{
    // The epoch, a leap day (2000-02-29), an ordinary time in 2027, the last second of 2099, and
    // 1969-12-30 23:59:59. The negative value needs division that rounds down: rounding toward
    // zero would give the wrong day and a negative time.
    for (const qint64 s : {qint64{0}, qint64{951782400}, qint64{1798983901}, qint64{4102444799}, qint64{-86401}}) {
        const QDateTime expected = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
        const airvane::CivilTime t = airvane::CivilFromSeconds(s);
        EXPECT_EQ(t.year, expected.date().year()) << s;
        EXPECT_EQ(t.month, expected.date().month()) << s;
        EXPECT_EQ(t.day, expected.date().day()) << s;
        EXPECT_EQ(t.hour, expected.time().hour()) << s;
        EXPECT_EQ(t.minute, expected.time().minute()) << s;
        EXPECT_EQ(t.second, expected.time().second()) << s;
    }
}

TEST(CrashDumpNames, FolderFallsBackToTheRootWhenDumpFileIsAPlainFile)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    // The folder does not exist yet: choosing it also creates it, and the result ends in a slash
    // so that a file name can follow directly.
    EXPECT_EQ(airvane::ChooseDumpFolder(base), base + "/DumpFile/");
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("DumpFile"))).isDir());

    QTemporaryDir blocked;
    QFile plain(blocked.filePath(QStringLiteral("DumpFile")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The root is passed with its slash here and without it above; either way the result ends in
    // exactly one.
    EXPECT_EQ(airvane::ChooseDumpFolder(blocked.path().toStdString() + "/"), blocked.path().toStdString() + "/");
}

namespace {

struct CrashRun {
    // After a CrashExit the tests read the number of the fatal signal from this field.
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray standardError;
};

// Starts the crash program with the root for its dumps and the kind of crash to cause, and waits
// up to a minute for it to end. The wait is an EXPECT, so after a timeout the caller still gets a
// result and its own checks fail as well.
CrashRun RunChild(const QString& root, const char* mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sanitizers' own handlers would catch the signals first; the program's handler is under test.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:"
                              "use_sigaltstack=0:detect_leaks=0:allow_user_segv_handler=1"));
    env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:halt_on_error=1"));
    // The child needs no display this way.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(AIRVANE_CRASH_CHILD), {root, QString::fromLatin1(mode)});
    EXPECT_TRUE(child.waitForFinished(60000));
    return {child.exitCode(), child.exitStatus(), child.readAllStandardError()};
}

struct ChildCase {
    const char* mode;
    // The signal that must end the child, and the one the dump and its trace must name.
    int signal;
    bool moduleIsChild;  // false: the C++ runtime's terminate is the first frame past the C library
};

}  // namespace

class CrashChild : public ::testing::TestWithParam<ChildCase> {};

// Follows one crash through both halves: the child must die of the expected signal and leave a
// single dump, then that dump is decoded in this process. The second decoding at the end relies on
// the first having run.
TEST_P(CrashChild, LeavesOneDumpThatTheNextStartDecodes)
{
    QTemporaryDir root;
    const CrashRun run = RunChild(root.path(), GetParam().mode);
    EXPECT_EQ(run.status, QProcess::CrashExit) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, GetParam().signal);

    const QDir dumps(root.filePath(QStringLiteral("DumpFile")));
    const QStringList files = dumps.entryList({QStringLiteral("*.dmp")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << run.standardError.toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Airvane-2.1.0.0-svn3856-")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dumps.filePath(files[0])).constData(), &st), 0);
    // Readable and writable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto reports = airvane::DecodeNewDumps(dumps.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dumpPath, dumps.filePath(files[0]));
    EXPECT_EQ(reports[0].moduleLine.startsWith(QStringLiteral(AIRVANE_CRASH_CHILD)), GetParam().moduleIsChild)
        << reports[0].moduleLine.toStdString();
    EXPECT_FALSE(reports[0].moduleLine.startsWith('?'));
    // The module line gives the signal in hex, so SIGSEGV (11) appears as 0xb and SIGABRT (6) as
    // 0x6; the trace gives it in decimal.
    EXPECT_TRUE(reports[0].moduleLine.contains(QStringLiteral(" 0x%1 , ").arg(GetParam().signal, 0, 16)));
    QFile trace(reports[0].tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    EXPECT_TRUE(text.contains("signal " + QByteArray::number(GetParam().signal)));
    EXPECT_TRUE(text.contains("AirvaneCrashChild+0x")) << text.toStdString();
    EXPECT_FALSE(text.contains("incomplete"));
    const QString message = airvane::DumpMessage(reports[0]);
    EXPECT_TRUE(message.contains(reports[0].dumpPath));
    EXPECT_TRUE(message.contains(QStringLiteral("程序发生异常已退出")));
    // Decoded once: the next start says nothing more about it.
    EXPECT_TRUE(airvane::DecodeNewDumps(dumps.path()).empty());
}
// The mode doubles as the test's name, so it must be unique and made of letters, digits or
// underscores. "abort" and "terminate" end in the same signal and differ in the module of the
// first frame.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashChild,
                         ::testing::Values(ChildCase{"null", SIGSEGV, true}, ChildCase{"abort", SIGABRT, true},
                                           ChildCase{"overflow", SIGSEGV, true},
                                           ChildCase{"terminate", SIGABRT, false}),
                         [](const auto& info) { return std::string(info.param.mode); });

// The main frame holds the handler from its construction: a crash while the base starts (here in
// the creation of the as-run logger, before card, store and link) still leaves its dump.
TEST(CrashChildStartUp, ACrashWhileTheBaseStartsLeavesADump)
{
    QTemporaryDir root;
    const CrashRun run = RunChild(root.path(), "startup");
    EXPECT_EQ(run.status, QProcess::CrashExit) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, SIGSEGV);
    const QDir dumps(root.filePath(QStringLiteral("DumpFile")));
    const QStringList files = dumps.entryList({QStringLiteral("*.dmp")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << "no dump of a crash during start-up: " << run.standardError.toStdString();
    const auto reports = airvane::DecodeNewDumps(dumps.path());
    ASSERT_EQ(reports.size(), 1u);
    QFile trace(reports[0].tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("signal " + QByteArray::number(SIGSEGV)));
}

TEST(CrashChildNoFile, TraceGoesToStandardErrorAndNoFileIsNamed)
{
    QTemporaryDir parent;
    // A root below a plain file: neither DumpFile nor the root can hold a file.
    QFile plain(parent.filePath(QStringLiteral("root")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // "root" is a file, so "root/below" can never be created and the handler is left with standard
    // error alone.
    const CrashRun run = RunChild(parent.filePath(QStringLiteral("root/below")), "null");
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_TRUE(run.standardError.contains("no dump file could be written")) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains("signal 11"));
    EXPECT_TRUE(run.standardError.contains("frames (hex)"));
    EXPECT_TRUE(QDir(parent.path()).entryList({QStringLiteral("*.dmp")}, QDir::Files).isEmpty());
}

TEST(CrashDecode, DamagedDumpStillGetsATrace)
{
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("Airvane--svn3856-20260101-000000-1-1.dmp")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("AIRVANE-DUMP 1\nsignal 11\ncode 1\naddress 0x10\n");  // cut before the maps
    cut.close();
    const auto reports = airvane::DecodeNewDumps(dir.path());
    ASSERT_EQ(reports.size(), 1u);
    // Without the maps no module can be found, hence the question mark; signal 11 becomes 0xb,
    // code 1 becomes 0x1, and the address is taken over as it stands.
    EXPECT_EQ(reports[0].moduleLine, QStringLiteral("? 0xb , 0x1 , 0x10"));
    QFile trace(reports[0].tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("incomplete"));
}
