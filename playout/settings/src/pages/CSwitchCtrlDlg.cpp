/*
 * Lets the operator edit the capture-source rows and pick the emergency source by type and index.
 * Values load from g_KnobwerkCfg into three settings of the model, which shows them in the grid
 * and two combo boxes. User changes return through OnEdited; applying pushes them to the frame
 * under m_csConfig and raises a changed flag, while saving writes them to the configuration. A row
 * travels as one text, name$video$audio$enabled, so the code that builds or splits it has to keep
 * that field order. The model must be initialised before the dialog reads the loaded type and
 * connects its signals.
 */
#include "Knobwerk/pages/CSwitchCtrlDlg.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/GridRowValues.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/dialog/CLineStatic.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

using playout::SettingValue;
using playout::SettingValues;
using playout::knobwerk::Logger;

namespace {

// Configuration key under which the capture rows are loaded and saved; the index list for type 1
// takes its names from here too.
const QString kController = QStringLiteral("CaptureSourceController");

// Without a frame this returns an empty string, so labels and default row names come out blank
// instead of a null pointer being followed.
QString Load(CDCBaseOutFrame* frame, unsigned int id)
{
    return frame != nullptr ? frame->LoadStringW(id) : QString();
}

}  // namespace

// ---- CCaptrueGrid ------------------------------------------------------------------------------------

CCaptrueGrid::CCaptrueGrid(CDCBaseOutFrame* frame, QWidget* parent)
    : CRowGrid(kRows, {Load(frame, 19015), Load(frame, 19063), Load(frame, 19064), Load(frame, 19041)}, parent)
{
    setObjectName(QStringLiteral("CCaptrueGrid"));
    // setItemDelegateForColumn does not take ownership, so each delegate gets the grid as its
    // parent and is deleted with it.
    setItemDelegateForColumn(ColFirst, new CCptureItem(this));
    setItemDelegateForColumn(ColSecond, new CCptureItem(this));
    CopySourceNames();
}

void CCaptrueGrid::CopySourceNames()
{
    // Every named entry in table order; "ASI-2" is offered beside "SDI-2" and stored as the same 18.
    const CNVCard tables;
    Options video, audio;
    static const wchar_t* const kVideo[] = {L"CVBS", L"YC", L"CVBS2", L"YUV", L"SDI", L"Y-CVBS",
                                            L"U-CVBS", L"V-CVBS", L"ASI", L"ASI-2", L"HDMI"};
    static const wchar_t* const kAudio[] = {L"RCA", L"XLR", L"SDI", L"SDI-2", L"ASI", L"ASI-2", L"HDMI"};
    // Searching by name lets both names of 18 into the audio list; a search by number would give
    // back just the first. The first argument picks the table, 0 for video and 1 for audio. A
    // result below zero means the table lacks the name, and that choice is left out.
    for (const wchar_t* name : kVideo) {
        const int code = tables.SearchSrcDef(0, name);
        if (code >= 0)
            video.emplace_back(QString::fromWCharArray(name), code);
    }
    for (const wchar_t* name : kAudio) {
        const int code = tables.SearchSrcDef(1, name);
        if (code >= 0)
            audio.emplace_back(QString::fromWCharArray(name), code);
    }
    SetOptions(ColFirst, std::move(video));
    SetOptions(ColSecond, std::move(audio));
}

// Finds the displayed names by building a row text for the shared parser: Cam, 7, 18 and true
// become Cam$7$18$1, which names Y-CVBS and SDI-2. The numbers are passed on as given, so a source
// without a name is added with its number and an empty label.
int CCaptrueGrid::AddSourceRow(const QString& name, int video, int audio, bool enabled)
{
    const CNVCard tables;
    const auto row = playout::ParseCaptureRowValue(
        SettingValue::Text(QStringLiteral("%1$%2$%3$%4").arg(name).arg(video).arg(audio).arg(enabled ? 1 : 0)), tables);
    return AddRow(name, row ? row->videoName : QString(), video, row ? row->audioName : QString(), audio, enabled);
}

// ---- CKnobwerkUiCaptureControl ----------------------------------------------------------------------

QString CKnobwerkUiCaptureControl::DefaultRow(int n) const
{
    // Row 1 takes SDI video and audio and is on; the others CVBS and RCA, off.
    const QString sources = n == 1 ? QStringLiteral("$4$1$1") : QStringLiteral("$0$0$0");
    // n counts from 1, so row 1 takes string 19080. The result has the same form as a stored row:
    // that string followed by $4$1$1 means video 4, audio 1, enabled.
    return Load(m_pFrame, 19079 + static_cast<unsigned int>(n)) + sources;
}

// Binds each setting to its control together with its defaults and its load, save and notify
// callbacks. The control pointers are stored first because the callbacks already use them while a
// setting's own Init is running.
void CKnobwerkUiCaptureControl::Init(CCaptrueGrid* grid, QComboBox* type, QComboBox* index)
{
    m_pGrid = grid;
    m_pType = type;
    m_pIndex = index;
    SettingValues defaults;
    for (int n = 1; n <= kRows; ++n)
        defaults.push_back(SettingValue::Text(DefaultRow(n)));

    // Builds a notify callback that writes one integer member of the frame. The inner lambda
    // copies this and the member pointer, so it stays usable after Init has returned.
    auto pushMember = [this](int CDCBaseOutFrame::*member) {
        return [this, member](SettingValues& values, int reason) -> bool {
            if (values.empty())
                return false;
            if (reason == KNOBWERK_REASON_INIT)
                return true;
            if (m_pFrame != nullptr) {
                // The lock covers just the write. The changed flag is raised after its release,
                // when the new value is already in place.
                std::lock_guard lock(m_pFrame->m_csConfig);
                (*m_pFrame).*member = values.front().ToInt();
            }
            g_bSwitchSettingsChanged = true;
            return true;
        };
    };
    m_rows.Init(
        this, grid, defaults, [this](SettingValues& out) { return LoadRows(out); },
        [this](SettingValues& v) { return SaveRows(v); },
        [this](SettingValues& values, int reason) {
            // At INIT the values have just been loaded, so nothing is pushed to the frame and no
            // change is flagged.
            if (reason == KNOBWERK_REASON_INIT || m_pFrame == nullptr)
                return true;
            {
                std::lock_guard lock(m_pFrame->m_csConfig);
                // Copies up to the shorter of the two lists. Cam$7$18$1 sets name Cam, video 7,
                // audio 18 and enabled 1; a text with fewer than four fields leaves the frame's
                // row as it was.
                for (std::size_t i = 0; i < values.size() && i < m_pFrame->m_captureSourceRows.size(); ++i) {
                    const QStringList f = values[i].ToText().split(u'$');
                    if (f.size() < 4)
                        continue;
                    CaptureSourceRow& row = m_pFrame->m_captureSourceRows[i];
                    row.enabled = playout::TextToInt(f[3]);
                    row.name = f[0];
                    row.videoSource = playout::TextToInt(f[1]);
                    row.audioSource = playout::TextToInt(f[2]);
                }
            }
            // Rows raise the controller flag, whereas type and index raise
            // g_bSwitchSettingsChanged through pushMember.
            g_bControllerSettingsChanged = true;
            return true;
        },
        0);

    auto typeNotify = pushMember(&CDCBaseOutFrame::m_nEmergencySourceType);
    m_type.Init(
        this, type, {SettingValue::Int(0)},
        [this](SettingValues& out) {
            m_nLoadedType = static_cast<int>(g_KnobwerkCfg.GetAttrLongValue("EmergencySource", "type"));
            out = {SettingValue::I4(m_nLoadedType)};
            return true;
        },
        [](SettingValues& v) {
            return !v.empty() && g_KnobwerkCfg.SetAttrLongValue("EmergencySource", "type", v.front().ToInt()) != 0;
        },
        [this, typeNotify](SettingValues& values, int reason) {
            if (reason != KNOBWERK_REASON_INIT)
                return typeNotify(values, reason);
            // The entries are created here in the order of their type numbers, so the position in
            // the box equals the stored type. Any other number, such as -1 for a missing key,
            // selects nothing and makes the callback return false.
            m_pType->clear();
            m_pType->addItem(Load(m_pFrame, 19005), 0);
            m_pType->addItem(Load(m_pFrame, 19004), 1);
            const int value = values.empty() ? -1 : values.front().ToInt();
            m_pType->setCurrentIndex(value >= 0 && value < 2 ? value : -1);
            return m_pType->currentIndex() >= 0;
        },
        0);
    auto indexNotify = pushMember(&CDCBaseOutFrame::m_nEmergencySourceIndex);
    m_index.Init(
        this, index, {SettingValue::Int(0)},
        [](SettingValues& out) {
            out = {SettingValue::I4(static_cast<std::int32_t>(g_KnobwerkCfg.GetAttrLongValue("EmergencySource", "index")))};
            return true;
        },
        [](SettingValues& v) {
            return !v.empty() && g_KnobwerkCfg.SetAttrLongValue("EmergencySource", "index", v.front().ToInt()) != 0;
        },
        [this, indexNotify](SettingValues& values, int reason) {
            if (reason != KNOBWERK_REASON_INIT)
                return indexNotify(values, reason);
            // Both the type and the names are read from the configuration, which keeps the list
            // matched to the index loaded from there. Type 0 lists the switcher rows and type 1
            // the capture rows. With another type, or without names, the box stays empty and the
            // callback returns false.
            const long type = g_KnobwerkCfg.GetAttrLongValue("EmergencySource", "type");
            QStringList names, unused;
            if (type == 0)
                g_KnobwerkCfg.GetChildStringValue("SwitcherController", "name", names, QString(), unused);
            else if (type == 1)
                g_KnobwerkCfg.GetChildStringValue(kController, "name", names, QString(), unused);
            m_pIndex->clear();
            if (names.isEmpty())
                return false;
            m_pIndex->addItems(names);
            const int value = values.empty() ? -1 : values.front().ToInt();
            m_pIndex->setCurrentIndex(value >= 0 && value < m_pIndex->count() ? value : -1);
            return m_pIndex->currentIndex() >= 0;
        },
        0);
}

// Reads the four attributes as parallel lists and joins entry i of each into row i. A row comes
// from the file when all four lists reach it: if there are only two enabled values, the third row
// becomes its default, name included. Missing rows are no load failure, so the result stays true.
bool CKnobwerkUiCaptureControl::LoadRows(SettingValues& out)
{
    QStringList names, videos, audios, enabled;
    g_KnobwerkCfg.GetChildStringValue(kController, "name", names, "video", videos);
    g_KnobwerkCfg.GetChildStringValue(kController, "audio", audios, "enabled", enabled);
    out.clear();
    for (int i = 0; i < kRows; ++i) {
        if (i < names.size() && i < videos.size() && i < audios.size() && i < enabled.size()) {
            out.push_back(SettingValue::Text(names[i] + u'$' + videos[i] + u'$' + audios[i] + u'$' + enabled[i]));
        } else {
            // A short list is filled with the default rows instead of failing on the missing ones.
            LOG4CPLUS_WARN(Logger(), "settings: capture-source row " << i + 1 << " is missing; the default row is shown");
            out.push_back(SettingValue::Text(DefaultRow(i + 1)));
        }
    }
    return true;
}

bool CKnobwerkUiCaptureControl::SaveRows(SettingValues& values)
{
    if (values.empty())
        return false;
    // Held until the function returns, so creating the key and writing all the rows happen under
    // one document lock.
    auto lock = g_KnobwerkCfg.LockDocument();
    // The key is created before the loop so that new rows have a parent to be added under.
    if (!g_KnobwerkCfg.HasKey(kController))
        g_KnobwerkCfg.SetStringValue(kController, QString());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QStringList f = values[i].ToText().split(u'$');
        if (f.size() < 4)
            continue;
        // Tags count from 1 and channels from 0: the first row is CSC1 and, when newly added, gets
        // channel 0. A row already in the file keeps its channel, because the update call does not
        // pass one.
        const QString tag = QStringLiteral("CSC%1").arg(i + 1);
        if (g_KnobwerkCfg.SetChildStringValue(kController, tag, "enabled", f[3], "name", f[0], "video", f[1], "audio",
                                              f[2]) == 0) {
            // A row the file lacks is added with the capture channel of its position.
            g_KnobwerkCfg.AddChildStringValue(kController, tag, "enabled", f[3], "name", f[0], "video", f[1], "audio", f[2]);
            g_KnobwerkCfg.SetChildStringValue(kController, tag, "channel", QString::number(i), QString(), QString(),
                                              QString(), QString(), QString(), QString());
        }
    }
    return true;
}

bool CKnobwerkUiCaptureControl::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (control != nullptr && control == m_pGrid) {
        // The grid is rebuilt from nothing, so the rows on screen match the value list in order. A
        // text with fewer than four fields gets no row.
        m_pGrid->RemoveAllRows();
        for (const SettingValue& value : values) {
            const QStringList f = value.ToText().split(u'$');
            if (f.size() >= 4)
                m_pGrid->AddSourceRow(f[0], playout::TextToInt(f[1]), playout::TextToInt(f[2]), playout::TextToInt(f[3]) != 0);
        }
        return true;
    }
    // Matching the stored pointers proves that the control is one of the two boxes, which makes
    // the static_cast below valid. A number outside the current list clears the selection and
    // still counts as shown.
    if (control != nullptr && (control == m_pType || control == m_pIndex)) {
        if (values.empty())
            return false;
        auto* list = static_cast<QComboBox*>(control);
        const int value = values.front().ToInt();
        list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
        return true;
    }
    return CKnobwerkUI::ShowValue(control, values, showFlag);
}

// ---- CSwitchCtrlDlg ----------------------------------------------------------------------------------

CSwitchCtrlDlg::CSwitchCtrlDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CKnobwerkPage(frame, sink, parent)
{
    m_pType = new QComboBox(this);
    m_pType->setObjectName(QStringLiteral("5140"));
    m_pIndex = new QComboBox(this);
    m_pIndex->setObjectName(QStringLiteral("5141"));
    m_pGrid = new CCaptrueGrid(frame, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(Text(19060), this), 0, 0);
    layout->addWidget(m_pType, 0, 1);
    layout->addWidget(new QLabel(Text(19062), this), 1, 0);
    layout->addWidget(m_pIndex, 1, 1);
    auto* line = new CLineStatic(this);
    line->setObjectName(QStringLiteral("5202"));
    layout->addWidget(line, 2, 0, 1, 3);
    layout->addWidget(m_pGrid, 3, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(3, 1);

    // The model comes after the widgets because its Init fills them. It needs the frame before
    // Init, since the default rows and the type entries load their strings through it.
    m_pModel = std::make_unique<CKnobwerkUiCaptureControl>(this, sink);
    m_pModel->SetFrame(frame);
    m_pModel->Init(m_pGrid, m_pType, m_pIndex);
    // Read after Init, because the type is loaded there. Later choices are compared with it to
    // tell a change of type from picking the same entry again.
    m_nCurrentType = m_pModel->GetLoadedEmergencyType();

    // Connected after Init, and queued so that a grid change in progress is finished before
    // CollectGridRows reads the rows.
    connect(m_pGrid, &CRowGrid::RowsChanged, this, [this] { CollectGridRows(); }, Qt::QueuedConnection);
    // The activated signal fires for a user's choice and not for setCurrentIndex, so filling a box
    // or showing a value from code does not come back as an edit.
    connect(m_pType, &QComboBox::activated, this, [this] { OnSelchangeEmergencyType(); });
    connect(m_pIndex, &QComboBox::activated, this, [this] { OnSelchangeEmergencyIndex(); });
}

CSwitchCtrlDlg::~CSwitchCtrlDlg() = default;

QString CSwitchCtrlDlg::Text(unsigned int id) const
{
    return Load(m_pFrame, id);
}

// Number of rows an index can address for a type: 8 switcher rows or kRows capture rows. An
// unknown type gives 0, so CheckPage refuses every index for it.
int CSwitchCtrlDlg::RowsOfType(int type)
{
    return type == 0 ? 8 : type == 1 ? CKnobwerkUiCaptureControl::kRows : 0;
}

// Sends the whole grid as one edit in row order. The setting holds all rows in one list, and a
// row's position later decides which frame row and which tag it is written to.
void CSwitchCtrlDlg::CollectGridRows()
{
    SettingValues rows;
    for (int row = 0; row < m_pGrid->rowCount(); ++row) {
        rows.push_back(SettingValue::Text(QStringLiteral("%1$%2$%3$%4")
                                              .arg(m_pGrid->GetRowName(row))
                                              .arg(m_pGrid->GetRowNumber(row, CRowGrid::ColFirst))
                                              .arg(m_pGrid->GetRowNumber(row, CRowGrid::ColSecond))
                                              .arg(m_pGrid->IsRowEnabled(row) ? 1 : 0)));
    }
    m_pModel->OnEdited(&m_pModel->m_rows, rows);
}

// Lists the names the frame holds now, so a name edited but not yet applied does not appear. They
// are copied under m_csConfig, and the box is filled after the lock is released. Without a frame
// or rows the selection becomes -1.
void CSwitchCtrlDlg::FillSourceList()
{
    m_pIndex->clear();
    QStringList names;
    if (m_pFrame != nullptr) {
        std::lock_guard lock(m_pFrame->m_csConfig);
        if (m_nCurrentType == 0) {
            for (const SwitcherRow& row : m_pFrame->m_switcherRows)
                names << row.name;
        } else {
            for (const CaptureSourceRow& row : m_pFrame->m_captureSourceRows)
                names << row.name;
        }
    }
    m_pIndex->addItems(names);
    m_pIndex->setCurrentIndex(m_pIndex->count() > 0 ? 0 : -1);
}

// The eight numbered entries match the row count RowsOfType gives for type 0, which is the default
// type.
void CSwitchCtrlDlg::FillDefaultSourceList()
{
    m_pIndex->clear();
    for (int n = 1; n <= 8; ++n)
        m_pIndex->addItem(Text(19084) + QString::number(n));
    m_pIndex->setCurrentIndex(0);
}

void CSwitchCtrlDlg::OnSelchangeEmergencyType()
{
    const int selected = m_pType->currentIndex();
    if (selected != m_nCurrentType) {
        // Stored before the refill, because FillSourceList uses it to choose the rows. Going from
        // type 0 to 1 lists the capture rows, selects the first, and sends index 0 followed by
        // type 1. Picking the same type again leaves the index alone.
        m_nCurrentType = selected;
        FillSourceList();
        // The index follows the entry the new list selects, so type and index always name one row.
        m_pModel->OnEdited(&m_pModel->m_index, {SettingValue::I4(m_pIndex->currentIndex())});
    }
    m_pModel->OnEdited(&m_pModel->m_type, {SettingValue::I4(selected)});
}

void CSwitchCtrlDlg::OnSelchangeEmergencyIndex()
{
    // I4 is the kind the load callback produces. An Int with the same number compares unequal, so
    // it would count as a change even when the index is the stored one.
    m_pModel->OnEdited(&m_pModel->m_index, {SettingValue::I4(m_pIndex->currentIndex())});
}

// A problem found by the base class is reported first. Type and index are then checked as a pair:
// editing either one brings both into question, while values equal to the saved ones pass even if
// out of range. With type 0, index 7 passes and 8 is refused; an empty value counts as -1.
SettingProblem CSwitchCtrlDlg::CheckPage(KnobwerkCheckStep step)
{
    SettingProblem problem = CKnobwerkPage::CheckPage(step);
    if (problem.setting != nullptr)
        return problem;
    const CKnobwerkData& type = m_pModel->m_type;
    const CKnobwerkData& index = m_pModel->m_index;
    if (type.GetEdited() == type.GetSaved() && index.GetEdited() == index.GetSaved())
        return {};
    const int t = type.GetEdited().empty() ? -1 : type.GetEdited().front().ToInt();
    const int i = index.GetEdited().empty() ? -1 : index.GetEdited().front().ToInt();
    if (i < 0 || i >= RowsOfType(t)) {
        // The field's label also serves as the setting name in the message, so trailing colons,
        // ASCII or full-width, are cut off.
        QString name = Text(19062);
        while (name.endsWith(u':') || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        return {&m_pModel->m_index, name, Text(19049), {}};
    }
    return {};
}

// The refill has to come second: it replaces whatever list the restored index was shown in and
// selects the first entry, which agrees with the default index 0.
void CSwitchCtrlDlg::RestorePage()
{
    m_pModel->RestoreDefault();
    FillDefaultSourceList();
}

void CSwitchCtrlDlg::ApplyPage()
{
    // Picks up grid changes whose queued RowsChanged has not been delivered yet; Apply would
    // otherwise miss them.
    CollectGridRows();
    m_pModel->Apply();
    // Posted last, because collecting the rows can itself register an edit and enable the Apply
    // button.
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

int CSwitchCtrlDlg::OkPage()
{
    m_pModel->OnOK();
    return 0;
}

void CSwitchCtrlDlg::CancelPage()
{
    m_pModel->OnCancel();
}
