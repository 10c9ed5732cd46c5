// The playlist grid on 10,000 rows, offscreen, in CPU time of the GUI thread. The on-air row
// changes on every time-code tick, and a reload of a long list must not freeze the operator:
//   load     remove all, 10,000 load rows, load done, first paint     goal: under 200 ms
//   on air   one row-state message for the on-air row, drained and     goal: under 1 ms
//            repainted
//   scroll   page by page to the end, each step repainted              goal: no step over 16 ms
// Medians of repeated rounds (the scroll goal is the largest step of one pass). Prints the times
// and the verdicts; exit code 2 only when the grid's rows are wrong.
#include "BenchVerdict.h"

#include "Cuefolio/edit/CFaceObj.h"
#include "Cuefolio/grid/QXCuefolioCtrl.h"

#include <QApplication>
#include <QScrollBar>

#include <ctime>

namespace {

constexpr int kRows = 10'000;

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <typename F>
double CpuTimeMs(F&& f)
{
    const double start = CpuMs();
    f();
    return CpuMs() - start;
}

// An engine with no list: the grid only reads the role, the on-air row and the base date.
class NoEngine final : public playout::IEditEngine {
public:
    void InitHandle(CFaceObj*) override {}
    int GetConsultState() const override { return 2; }
    int GetOnAirIndex() const override { return 42; }
    int GetWaitIndex() const override { return 43; }
    int GetResumeIndex() override { return -1; }
    int GetResumeSoleId() const override { return -1; }
    bool IsBaseDateSet() const override { return false; }
    void ClearBaseDateSet() override {}
    int FindRowBySoleId(int) override { return -1; }
    int InSertData(int, const std::vector<ItemInfo>&) override { return 0; }
    int MoveData(int, int) override { return 0; }
    int DeleteData(int) override { return 0; }
    int UpdateData(int, const ItemInfo&, int, int, int) override { return 0; }
    int UpdateSelectData(const ItemInfo&, const std::vector<int>&, int) override { return 0; }
    int MamualPlayPrograme(int) override { return 0; }
    int LoadCuefolio(const QString&, int, int) override { return 0; }
    int CheckAllFileExist() override { return 1; }
    void GetTimingGapText(int) override {}
    int FindBestPositionProgramPlay() override { return 0; }
    platform::OleDate GetStartDate() override { return platform::OleDate(2026, 3, 1); }
    int SetStartDate(const platform::OleDate&, int) override { return 0; }
    void RectifyStartDate(int) override {}
    int CheckCountDown(int, int) override { return 0; }
    int PlayEmergencyCuefolio(const QString&) override { return 0; }
    int PlayNormalCuefolio() override { return 0; }
    void StopCuefolio() override {}
    void LogicUnload() override {}
    int SaveCuefolio(const QString&) override { return 0; }
    void NewCuefolioMsg() override {}
};

class NoHost final : public playout::IEditHost {
public:
    QString LoadText(unsigned int id) override { return QStringLiteral("T%1").arg(id); }
    int GetLanguage() override { return 2; }
    void LogInfo(std::uint32_t, const QString&, const QString&) override {}
    void WriteTheNotifyinfo(const QString&) override {}
    void SetProgramText(int, const QString&) override {}
    long OnMessageBox(const QString&, const QString&, unsigned int) override { return 1; }
    void SendMsg(const QString&, short, const void*, long) override {}
    QString GetMediaPhysicalPath(const QString& p) override { return p; }
    QString GetPhysicalPath(const QString& p) override { return p; }
    int IsItemSourceAvailable(int, const QString&) override { return 1; }
    QString GetSwitcherRootName() override { return {}; }
    QString GetCaptureRootName() override { return {}; }
    QString GetProgramFolder() override { return {}; }
    void EnableUndoButton(bool) override {}
    bool RunSteps(int, const std::function<bool(int)>&) override { return false; }
};

class NoProbe final : public playout::IMediaProbe {
public:
    bool GetMediaFileInformation(const QString&, tagMEDIAFILEINFO&) override { return false; }
};

ItemInfo Row(int i)
{
    ItemInfo item;
    item.soleid = i;
    item.mediatype = i % 50 == 0 ? playout::kMediaTypeSeparator : playout::kMediaTypeClip;
    item.mediapath = QStringLiteral("MediaMain\\news\\clip%1.mxf").arg(i);
    item.playmode = 3;
    item.totallen = item.outpoint = (1 << 16) | (30 << 8);
    item.starttime = (6 * 3600 + i * 90) * 1000 % 86'400'000;
    item.mediawidth = 1920;
    item.mediaheight = 1080;
    item.remark = QStringLiteral("remark %1").arg(i);
    return item;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Verdicts verdicts("CuefolioGrid_bench");

    NoEngine engine;
    NoHost host;
    NoProbe probe;
    CFaceObj face(engine, host, probe);
    playout::grid::GridTexts texts;
    texts.text = [](unsigned id) { return QStringLiteral("T%1").arg(id); };
    texts.switcherName = texts.captureName = [](unsigned n) { return QStringLiteral("S%1").arg(n); };
    texts.displayPath = [](const QString& p) { return p; };
    playout::grid::QXCuefolioCtrl grid(face, engine, texts, {});
    grid.resize(1600, 900);
    grid.InitCtrl(20, QStringLiteral("Sans"));
    grid.show();
    QApplication::processEvents();

    std::vector<ItemInfo> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(Row(i));

    auto load = [&] {
        grid.PostRowMessage(0, nullptr, playout::kRowRemoveAll);
        for (int i = 0; i < kRows; ++i)
            grid.PostRowMessage(i, &rows[static_cast<std::size_t>(i)], playout::kRowLoad);
        grid.PostRowMessage(0, nullptr, playout::kRowLoadDone);
        grid.DrainRowMessages();
        grid.viewport()->repaint();
    };
    std::vector<double> loads;
    for (int round = 0; round < 7; ++round)
        loads.push_back(CpuTimeMs(load));
    const bool rowsRight = grid.Rows().Count() == kRows && grid.Rows().Row(kRows - 1).cells[6].text ==
                                                               QStringLiteral("clip%1.mxf").arg(kRows - 1);
    if (!verdicts.CheckResult(rowsRight, "10,000 rows loaded with their texts"))
        return verdicts.ExitCode();
    face.StopCommandThread();  // the load-done count-down queued nothing that matters here

    grid.scrollTo(grid.Model().index(42, 0));
    std::vector<double> states;
    for (int round = 0; round < 401; ++round) {
        ItemInfo onAir = rows[42];
        onAir.playstate = round % 2 == 0 ? 0 : 2;
        states.push_back(CpuTimeMs([&] {
            // The drain, then the paint of what it marked dirty, as the event loop does.
            grid.PostRowMessage(42, &onAir, playout::kRowState);
            grid.DrainRowMessages();
            const QRect rect = grid.visualRect(grid.Model().index(42, 0));
            grid.viewport()->repaint(QRect(0, rect.top(), grid.viewport()->width(), rect.height()));
        }));
    }

    std::vector<double> paints;
    for (int round = 0; round < 21; ++round)
        paints.push_back(CpuTimeMs([&] { grid.viewport()->repaint(); }));
    std::printf("info paint alone: median %.3f ms\n", bench::Median(paints));

    double worstStep = 0;
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(0);
    std::vector<double> steps;
    while (bar->value() < bar->maximum()) {
        steps.push_back(CpuTimeMs([&] {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            grid.viewport()->repaint();
        }));
        worstStep = std::max(worstStep, steps.back());
    }
    std::printf("info page steps: %zu, median %.3f ms, p99 %.3f ms\n", steps.size(), bench::Median(steps),
                bench::Percentile(steps, 0.99));

    verdicts.Judge("load 10000 rows ms", loads, bench::Better::Lower, 200.0);
    verdicts.Judge("on-air row update ms", states, bench::Better::Lower, 1.0);
    verdicts.JudgeValue("worst page step ms", worstStep, bench::Better::Lower, 16.0);
    grid.UnloadCtrl();
    return verdicts.ExitCode();
}
