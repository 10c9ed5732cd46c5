#pragma once
// The capture-source switching page: the four capture-source rows the playlist's capture items use
// (a name, a video and an audio source of the card's capture input, an enabled flag) and the
// emergency source: a switcher row (type 0) or a capture-source row (type 1), and which one. Sources
// travel as their numbers (audio "ASI-2" and "SDI-2" are both 18 and show as "SDI-2"). Changing the
// type also points the index at the entry it selects, and an index beyond that type's rows is
// refused. Cancel returns the rows and the emergency source of the running program to the saved ones.
//
// Threads: the GUI thread of the settings dialog.
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/pages/CRowGrid.h"

#include <memory>

class QComboBox;

// The rows grid: the card's video and audio source names as options, each with its number.
class CCaptrueGrid : public CRowGrid {
    Q_OBJECT
public:
    static constexpr int kRows = 4;
    CCaptrueGrid(CDCBaseOutFrame* frame, QWidget* parent = nullptr);
    // AddRow with the sources shown by name (an unknown number shows an empty cell).
    int AddSourceRow(const QString& name, int video, int audio, bool enabled);

private:
    void CopySourceNames();
};

class CKnobwerkUiCaptureControl : public CKnobwerkUI {
public:
    using CKnobwerkUI::CKnobwerkUI;
    static constexpr int kRows = 4;

    void Init(CCaptrueGrid* grid, QComboBox* type, QComboBox* index);
    bool ShowValue(QWidget* control, const SettingValues& values, int showFlag) override;
    bool RestoreDefault() override { return RestoreAll(); }
    bool Apply() override { return ApplyAll(); }
    bool OnOK() override { return OkAll(); }
    bool OnCancel() override { return CancelAll(); }

    int GetLoadedEmergencyType() const { return m_nLoadedType; }
    QString DefaultRow(int n) const;

    CKnobwerkData m_rows;
    CKnobwerkData m_type;
    CKnobwerkData m_index;

private:
    bool LoadRows(SettingValues& out);
    bool SaveRows(SettingValues& values);

    CCaptrueGrid* m_pGrid = nullptr;
    QComboBox* m_pType = nullptr;
    QComboBox* m_pIndex = nullptr;
    int m_nLoadedType = 0;
};

class CSwitchCtrlDlg : public CKnobwerkPage {
    Q_OBJECT
public:
    CSwitchCtrlDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent = nullptr);
    ~CSwitchCtrlDlg() override;

    void RestorePage() override;
    void ApplyPage() override;
    int OkPage() override;
    void CancelPage() override;
    // The emergency index must name a row of the chosen type.
    SettingProblem CheckPage(KnobwerkCheckStep step) override;
    CKnobwerkUI* GetModel() const override { return m_pModel.get(); }
    CKnobwerkUiCaptureControl* GetControlModel() const { return m_pModel.get(); }
    void SetGridColors(const QPalette& colors) override { m_pGrid->setPalette(colors); }

    void CollectGridRows();
    void OnSelchangeEmergencyType();
    void OnSelchangeEmergencyIndex();
    void FillSourceList();
    void FillDefaultSourceList();
    // The rows of an emergency type: 8 switcher rows, 4 capture-source rows, else none.
    static int RowsOfType(int type);

    CCaptrueGrid* m_pGrid = nullptr;
    QComboBox* m_pType = nullptr;   // 5140
    QComboBox* m_pIndex = nullptr;  // 5141
    int m_nCurrentType = 0;

private:
    QString Text(unsigned int id) const;
    std::unique_ptr<CKnobwerkUiCaptureControl> m_pModel;
};
