#pragma once
// The switcher page: the router model and serial port, the eight switcher-controller rows the
// playlist's switcher items use, the local playback route, and a route test on the live router.
// Picking a model acts at once (the host takes the model, the second settings event, UpdateConfig
// makes the new driver, the page reloads). Rows are clamped on loading only against a driver that
// reports its size, each clamp logged. Cancel returns the running program to the saved model, port,
// route and rows. The route test runs on a thread the page owns and shows its result.
//
// Threads: the GUI thread; the route test's own thread calls only the driver, under m_csSwitcher.
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/pages/CRowGrid.h"

#include "Corestead/switcher/SwitcherInfo.h"

#include <QString>

#include <memory>
#include <optional>
#include <thread>

class CSwitcher;
class QComboBox;
class QLabel;
class QPushButton;

// The rows grid: channel numbers travel as the options' numbers, shown as text 19039 + n.
class CSwitchGrid : public CRowGrid {
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    CSwitchGrid(CDCBaseOutFrame* frame, QWidget* parent = nullptr);
    // Offers every channel the switcher reports.
    void SetChannelCounts(int inputs, int outputs);
    // AddRow with the channels shown as text 19039 + n.
    int AddSwitchRow(const QString& name, int input, int output, bool enabled);
    QString ChannelText(int n) const { return m_strPrefix + QString::number(n); }

private:
    QString m_strPrefix;
};

class CKnobwerkUiRelay : public CKnobwerkUI {
public:
    using CKnobwerkUI::CKnobwerkUI;
    static constexpr int kRows = 8;

    void Init(CSwitchGrid* grid, QComboBox* localInput, QComboBox* localOutput, QComboBox* model, QComboBox* port);
    bool ShowValue(QWidget* control, const SettingValues& values, int showFlag) override;
    bool RestoreDefault() override { return RestoreAll(); }
    bool Apply() override { return ApplyAll(); }
    bool OnOK() override;
    bool OnCancel() override;

    // The default row n (1 to 8): text 19071 + n, input 1, output 1, enabled.
    QString DefaultRow(int n) const;
    // Pushes the saved values into the host again (Cancel after something reached it).
    void RevertHost();
    void MarkPushed() { m_bPushed = true; }

    CKnobwerkData m_rows;
    CKnobwerkData m_localInput;
    CKnobwerkData m_localOutput;
    CKnobwerkData m_model;
    CKnobwerkData m_port;

private:
    bool LoadRows(SettingValues& out);
    bool SaveRows(SettingValues& values);
    void PushRows(const SettingValues& values);
    void PushMember(CKnobwerkData* setting, const SettingValues& values);
    bool SelectEntry(QComboBox* list, const SettingValues& values);

    CSwitchGrid* m_pGrid = nullptr;
    QComboBox* m_pLocalInput = nullptr;
    QComboBox* m_pLocalOutput = nullptr;
    QComboBox* m_pModelList = nullptr;
    QComboBox* m_pPortList = nullptr;
    bool m_bPushed = false;  // something of this page reached the host since the last save
};

class CRelayDlg : public CKnobwerkPage {
    Q_OBJECT
public:
    // What a route test found.
    enum class TestResult { Invalid = 0, Done, Refused, PortFailed };

    CRelayDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CRelayDlg() override;

    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }
    CKnobwerkUiRelay* GetRelayModel() const { return m_pModel.get(); }
    void SetGridColors(const QPalette& colors) override { m_pGrid->setPalette(colors); }

    void FillChannelLists();
    void CollectGridRows();
    void OnSelchangeSwitcherModel();
    // Starts the route test of the two test lists' choices (nothing while one runs).
    void OnTestSwitch();
    // Waits for a running route test (tests; the destructor joins it too).
    void WaitForTest();
    // The live driver's size; empty without a driver. Never waits for a send in progress (a route
    // test on a slow port, or the engine's switch): the size last read from that driver answers then.
    std::optional<SwitcherInfo> GetSwitcherCounts() const;

    CSwitchGrid* m_pGrid = nullptr;
    QComboBox* m_pModelList = nullptr;    // 5248
    QComboBox* m_pPortList = nullptr;     // 5249
    QComboBox* m_pTestInput = nullptr;    // 5253
    QComboBox* m_pTestOutput = nullptr;   // 5255
    QComboBox* m_pLocalInput = nullptr;   // 5244
    QComboBox* m_pLocalOutput = nullptr;  // 5245
    QPushButton* m_pTestButton = nullptr; // 5256
    QLabel* m_pTestResult = nullptr;
    QLabel* m_pModelNotice = nullptr;     // the model has no command table
    TestResult m_lastTestResult = TestResult::Invalid;

private:
    QString Text(unsigned int id) const;
    std::shared_ptr<CSwitcher> Driver() const;
    void ShowModelNotice();
    void ShowTestResult(TestResult result);

    std::unique_ptr<CKnobwerkUiRelay> m_pModel;
    mutable std::shared_ptr<CSwitcher> m_countsDriver;  // GUI thread: the driver m_counts was read from
    mutable std::optional<SwitcherInfo> m_counts;
    std::jthread m_testThread;  // last: joined before the page's members go
};
