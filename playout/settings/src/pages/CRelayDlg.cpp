/*
 * Lets an operator choose the router model and COM port, edit a table of named routes, set a local
 * input and output, and send a test switch. The page owns the widgets and hands edits to
 * CKnobwerkUiRelay, which reads and writes the configuration and copies values into the frame. A
 * route travels between them as the text "name$input$output$enabled". Channel lists must be filled
 * before the relay's Init, since stored numbers are looked up among their entries. m_csConfig
 * covers the frame's settings and driver pointer, m_csSwitcher covers size queries and sends; the
 * two are not held together here.
 */
#include "Knobwerk/pages/CRelayDlg.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/GridRowValues.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/dialog/CLineStatic.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/switcher/CSwitcher.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <mutex>

using playout::SettingValue;
using playout::SettingValues;
using playout::knobwerk::Logger;
using playout::knobwerk::Utf8;

namespace {

const QString kController = QStringLiteral("SwitcherController");

// A null frame yields an empty string, so the page and its grid can still be built without one.
QString Load(CDCBaseOutFrame* frame, unsigned int id)
{
    return frame != nullptr ? frame->LoadStringW(id) : QString();
}

// The same string resources label the test fields and head the grid columns, and a heading carries
// no colon. Both the ASCII colon and the full-width U+FF1A are cut, repeatedly, so "Input::"
// becomes "Input".
QString WithoutColon(QString text)
{
    while (text.endsWith(u':') || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text;
}

}  // namespace

// ---- CSwitchGrid ------------------------------------------------------------------------------------

CSwitchGrid::CSwitchGrid(CDCBaseOutFrame* frame, QWidget* parent)
    : CRowGrid(kRows,
               {Load(frame, 19015), WithoutColon(Load(frame, 19036)), WithoutColon(Load(frame, 19038)),
                Load(frame, 19041)},
               parent),
      m_strPrefix(Load(frame, 19039))
{
    setObjectName(QStringLiteral("CSwitchGrid"));
    // A view does not take ownership of a delegate set on a column, so each one is given the grid
    // itself at construction.
    setItemDelegateForColumn(ColFirst, new CSwitchItem(this));
    setItemDelegateForColumn(ColSecond, new CSwitchItem(this));
}

// Replaces only the choices offered to later edits; cells already filled keep their text and
// number. With 4 inputs and 2 outputs the first column offers 1 to 4 and the second 1 to 2, while
// a count of 0 leaves nothing to pick.
void CSwitchGrid::SetChannelCounts(int inputs, int outputs)
{
    Options in, out;
    for (int n = 1; n <= inputs; ++n)
        in.emplace_back(ChannelText(n), n);
    for (int n = 1; n <= outputs; ++n)
        out.emplace_back(ChannelText(n), n);
    SetOptions(ColFirst, std::move(in));
    SetOptions(ColSecond, std::move(out));
}

// Returns the new row's index, or -1 when the grid already holds its maximum number of rows.
int CSwitchGrid::AddSwitchRow(const QString& name, int input, int output, bool enabled)
{
    return AddRow(name, ChannelText(input), input, ChannelText(output), output, enabled);
}

// ---- CKnobwerkUiRelay --------------------------------------------------------------------------------

QString CKnobwerkUiRelay::DefaultRow(int n) const
{
    // The name comes from string 19071 + n, so row 1 uses 19072. The suffix gives input 1, output
    // 1 and enabled, in the field order that SaveRows and PushRows split apart.
    return Load(m_pFrame, 19071 + static_cast<unsigned int>(n)) + QStringLiteral("$1$1$1");
}

// Binds each control to a load, a save and a notify callback. It runs once from the page's
// constructor and again after a model change, so it must stay repeatable. The callbacks keep raw
// pointers to this object and its combo boxes, which therefore have to outlive the settings.
void CKnobwerkUiRelay::Init(CSwitchGrid* grid, QComboBox* localInput, QComboBox* localOutput, QComboBox* model,
                            QComboBox* port)
{
    m_pGrid = grid;
    m_pLocalInput = localInput;
    m_pLocalOutput = localOutput;
    m_pModelList = model;
    m_pPortList = port;

    SettingValues defaultRows;
    for (int n = 1; n <= kRows; ++n)
        defaultRows.push_back(SettingValue::Text(DefaultRow(n)));
    QString firstModel;
    // With no frame or no models the default stays an empty text, since front() on an empty list
    // is not allowed.
    if (m_pFrame != nullptr && !m_pFrame->m_arrSwitcherModels.isEmpty())
        firstModel = m_pFrame->m_arrSwitcherModels.front();

    // Builds the notify callback shared by the four single-value settings. The setting and list
    // pointers are captured by value because the callback is kept after this function has
    // returned.
    auto notifyMember = [this](CKnobwerkData* setting, QComboBox* list) {
        return [this, setting, list](SettingValues& values, int reason) {
            if (values.empty())
                return false;
            // At initialisation the value only has to be shown, and the result tells whether the
            // list has a matching entry. For other reasons the value goes to the frame.
            if (reason == KNOBWERK_REASON_INIT)
                return SelectEntry(list, values);
            PushMember(setting, values);
            return true;
        };
    };
    m_rows.Init(
        this, grid, defaultRows, [this](SettingValues& out) { return LoadRows(out); },
        [this](SettingValues& v) { return SaveRows(v); },
        [this](SettingValues& values, int reason) {
            // The initial pass does not push, so merely opening the page leaves the frame's rows
            // and its change flag alone.
            if (reason != KNOBWERK_REASON_INIT)
                PushRows(values);
            return true;
        },
        0);
    m_localInput.Init(
        this, localInput, {SettingValue::Int(1)},
        [](SettingValues& out) {
            out = {SettingValue::I4(static_cast<std::int32_t>(g_KnobwerkCfg.GetAttrLongValue("PlayoutSwitch", "input")))};
            return true;
        },
        [](SettingValues& v) {
            return !v.empty() && g_KnobwerkCfg.SetAttrLongValue("PlayoutSwitch", "input", v.front().ToInt()) != 0;
        },
        notifyMember(&m_localInput, localInput), 0);
    m_localOutput.Init(
        this, localOutput, {SettingValue::Int(1)},
        [](SettingValues& out) {
            out = {SettingValue::I4(static_cast<std::int32_t>(g_KnobwerkCfg.GetAttrLongValue("PlayoutSwitch", "output")))};
            return true;
        },
        [](SettingValues& v) {
            return !v.empty() && g_KnobwerkCfg.SetAttrLongValue("PlayoutSwitch", "output", v.front().ToInt()) != 0;
        },
        notifyMember(&m_localOutput, localOutput), 0);
    // The list's first model is the default, so a restored model is one the list can show.
    m_model.Init(
        this, model, {SettingValue::Text(firstModel)},
        [](SettingValues& out) {
            out = {SettingValue::Text(g_KnobwerkCfg.GetStringValue("SwitcherModule"))};
            return true;
        },
        [](SettingValues& v) { return !v.empty() && g_KnobwerkCfg.SetStringValue("SwitcherModule", v.front().ToText()) != 0; },
        notifyMember(&m_model, model), 0);
    m_port.Init(
        this, port, {SettingValue::Int(1)},
        [](SettingValues& out) {
            out = {SettingValue::I4(static_cast<std::int32_t>(g_KnobwerkCfg.GetLongValue("ComNumber")))};
            return true;
        },
        [](SettingValues& v) { return !v.empty() && g_KnobwerkCfg.SetLongValue("ComNumber", v.front().ToInt()) != 0; },
        notifyMember(&m_port, port), 0);
}

// Produces exactly kRows values, whatever the configuration holds: a row that is absent or has an
// empty input, output or enabled field is replaced by its default. An empty name is accepted.
// Because of this the function reports success in every case.
bool CKnobwerkUiRelay::LoadRows(SettingValues& out)
{
    QStringList names, inputs, outputs, enabled;
    // The four fields arrive as parallel lists from two calls, so index i has to mean the same row
    // in all of them. The lists may differ in length, which is why each is checked before it is
    // indexed.
    g_KnobwerkCfg.GetChildStringValue(kController, QStringLiteral("name"), names, QStringLiteral("input"), inputs);
    g_KnobwerkCfg.GetChildStringValue(kController, QStringLiteral("output"), outputs, QStringLiteral("enabled"), enabled);
    // Rows are clamped only against a driver that knows its router's size; one without a table
    // reports 0 and would clamp every row to 0.
    SwitcherInfo info;
    bool sized = false;
    if (auto* page = qobject_cast<CRelayDlg*>(m_pPageWindow)) {
        // Both counts must be positive before any number is compared with them. Without a frame, a
        // driver or a usable size the rows are shown as stored.
        if (const auto counts = page->GetSwitcherCounts(); counts && counts->nInputCount > 0 && counts->nOutputCount > 0) {
            info = *counts;
            sized = true;
        }
    }
    out.clear();
    for (int i = 0; i < kRows; ++i) {
        const bool present = i < names.size() && i < inputs.size() && i < outputs.size() && i < enabled.size();
        if (!present || inputs[i].isEmpty() || outputs[i].isEmpty() || enabled[i].isEmpty()) {
            // Only a partly stored row is worth a warning. One that is absent altogether, as in a
            // new configuration, gets its default silently.
            if (present || i < names.size())
                LOG4CPLUS_WARN(Logger(), "settings: switcher row " << i + 1 << " is incomplete; the default row is shown");
            out.push_back(SettingValue::Text(DefaultRow(i + 1)));
            continue;
        }
        QString input = inputs[i];
        QString output = outputs[i];
        if (sized && (playout::TextToInt(input) > info.nInputCount || playout::TextToInt(output) > info.nOutputCount)) {
            LOG4CPLUS_WARN(Logger(), "settings: switcher row " << i + 1 << " (" << Utf8(names[i]) << ") routes input "
                                                              << Utf8(input) << " to output " << Utf8(output)
                                                              << ", beyond the router's " << info.nInputCount << "x"
                                                              << info.nOutputCount << "; clamped");
            input = QString::number(info.nInputCount);
            output = QString::number(info.nOutputCount);
            // The corrected numbers go back into the configuration as well as to the grid, so this
            // load can modify stored data. Children are tagged from SC1, hence i + 1.
            g_KnobwerkCfg.SetChildStringValue(kController, QStringLiteral("SC%1").arg(i + 1), QStringLiteral("enabled"),
                                              enabled[i], QStringLiteral("name"), names[i], QStringLiteral("input"),
                                              input, QStringLiteral("output"), output);
        }
        out.push_back(SettingValue::Text(names[i] + u'$' + input + u'$' + output + u'$' + enabled[i]));
    }
    return true;
}

// Writes each row to its own child, SC1 for the first value, SC2 for the second and so on. An
// empty set is refused, so it cannot pass for a successful save.
bool CKnobwerkUiRelay::SaveRows(SettingValues& values)
{
    if (values.empty())
        return false;
    // Held until the function returns, so the existence check, the creation of the parent key and
    // all row writes happen under one lock.
    auto lock = g_KnobwerkCfg.LockDocument();
    // The parent key is created first, so that the row children have something to be stored under.
    if (!g_KnobwerkCfg.HasKey(kController))
        g_KnobwerkCfg.SetStringValue(kController, QString());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QStringList f = values[i].ToText().split(u'$');
        // A malformed row is skipped without shifting the others: the tag comes from the position
        // i, so the third value still goes to SC3.
        if (f.size() < 4)
            continue;
        const QString tag = QStringLiteral("SC%1").arg(i + 1);
        // A row the file lacks is added, so no edited row is lost.
        if (g_KnobwerkCfg.SetChildStringValue(kController, tag, "enabled", f[3], "name", f[0], "input", f[1], "output",
                                              f[2]) == 0)
            g_KnobwerkCfg.AddChildStringValue(kController, tag, "enabled", f[3], "name", f[0], "input", f[1], "output", f[2]);
    }
    return true;
}

// Copies rows into the frame so that they take effect before they are saved. Surplus values beyond
// the frame's row array are ignored, and frame rows without a value keep their content. m_bPushed
// records that Cancel now has something to undo.
void CKnobwerkUiRelay::PushRows(const SettingValues& values)
{
    if (m_pFrame == nullptr)
        return;
    {
        // Scoped so that all rows change under a single lock, and the lock is released before the
        // change flag is raised.
        std::lock_guard lock(m_pFrame->m_csConfig);
        for (std::size_t i = 0; i < values.size() && i < m_pFrame->m_switcherRows.size(); ++i) {
            const QStringList f = values[i].ToText().split(u'$');
            if (f.size() < 4)
                continue;
            SwitcherRow& row = m_pFrame->m_switcherRows[i];
            row.enabled = playout::TextToInt(f[3]);
            row.name = f[0];
            row.input = playout::TextToInt(f[1]);
            row.output = playout::TextToInt(f[2]);
        }
    }
    g_bControllerSettingsChanged = true;
    m_bPushed = true;
}

// Tells the settings apart by address, so the pointer must be that of one of this object's own
// four members. Another pointer would change no value but still raise the flags.
void CKnobwerkUiRelay::PushMember(CKnobwerkData* setting, const SettingValues& values)
{
    if (m_pFrame == nullptr || values.empty())
        return;
    {
        std::lock_guard lock(m_pFrame->m_csConfig);
        if (setting == &m_localInput)
            m_pFrame->m_nPlayoutSwitchInput = values.front().ToInt();
        else if (setting == &m_localOutput)
            m_pFrame->m_nPlayoutSwitchOutput = values.front().ToInt();
        else if (setting == &m_model)
            m_pFrame->m_strSwitcherModule = values.front().ToText();
        else if (setting == &m_port)
            m_pFrame->m_nComNumber = values.front().ToInt();
    }
    g_bSwitchSettingsChanged = true;
    m_bPushed = true;
}

// Models are matched by text, the other lists by the number kept as item data. If a stored input
// is 9 and the list ends at 4, findData gives -1: the selection is cleared and false is returned.
bool CKnobwerkUiRelay::SelectEntry(QComboBox* list, const SettingValues& values)
{
    if (list == nullptr || values.empty())
        return false;
    int index = -1;
    if (list == m_pModelList) {
        // The model list is filled on first use, from the frame. The check for an empty list keeps
        // a repeated Init from adding the names twice.
        if (m_pFrame != nullptr && list->count() == 0)
            list->addItems(m_pFrame->m_arrSwitcherModels);
        index = list->findText(values.front().ToText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    } else {
        index = list->findData(values.front().ToInt());
    }
    list->setCurrentIndex(index);
    return index >= 0;
}

// Displays values in the controls this class knows and leaves others to the base class. The grid
// is rebuilt from scratch, so an empty set clears it.
bool CKnobwerkUiRelay::ShowValue(QWidget* control, const SettingValues& values, int showFlag)
{
    if (control != nullptr && control == m_pGrid) {
        m_pGrid->RemoveAllRows();
        for (const SettingValue& value : values) {
            // A value that does not parse adds no row, so the rows after it move up.
            if (const auto row = playout::ParseSwitchRowValue(value, QString()))
                m_pGrid->AddSwitchRow(row->name, row->input, row->output, row->enabled);
        }
        return true;
    }
    if (control != nullptr &&
        (control == m_pLocalInput || control == m_pLocalOutput || control == m_pModelList || control == m_pPortList)) {
        if (values.empty())
            return false;
        // The result is not passed on: the control counts as handled even when no entry matches
        // and the list is left without a selection.
        SelectEntry(static_cast<QComboBox*>(control), values);
        return true;
    }
    return CKnobwerkUI::ShowValue(control, values, showFlag);
}

bool CKnobwerkUiRelay::OnOK()
{
    OkAll();
    m_bPushed = false;  // what reached the host is now in the file
    return true;
}

bool CKnobwerkUiRelay::OnCancel()
{
    CancelAll();
    // Without a push the frame still has its earlier values, so raising its change flags would be
    // needless.
    if (m_bPushed)
        RevertHost();
    return true;
}

void CKnobwerkUiRelay::RevertHost()
{
    // A picked model or applied values must not outlive Cancel while the file keeps the old ones.
    PushRows(m_rows.GetSaved());
    // PushMember ignores an empty set, so a setting with no saved value leaves the frame's field
    // as it is.
    for (CKnobwerkData* setting : {&m_localInput, &m_localOutput, &m_model, &m_port})
        PushMember(setting, setting->GetSaved());
    // This has to come last, because PushRows and PushMember each set the flag again.
    m_bPushed = false;
}

// ---- CRelayDlg ---------------------------------------------------------------------------------------

CRelayDlg::CRelayDlg(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : CKnobwerkPage(frame, sink, parent)
{
    auto named = [](QComboBox* list, int id) {
        list->setObjectName(QString::number(id));
        return list;
    };
    m_pModelList = named(new QComboBox(this), 5248);
    m_pPortList = named(new QComboBox(this), 5249);
    m_pTestInput = named(new QComboBox(this), 5253);
    m_pTestOutput = named(new QComboBox(this), 5255);
    m_pLocalInput = named(new QComboBox(this), 5244);
    m_pLocalOutput = named(new QComboBox(this), 5245);
    m_pTestButton = new QPushButton(Text(19052), this);
    m_pTestButton->setObjectName(QStringLiteral("5256"));
    // Inside a dialog, push buttons are auto-default, and pressing Enter could then trigger a
    // switch on the router.
    m_pTestButton->setAutoDefault(false);
    m_pTestResult = new QLabel(this);
    m_pModelNotice = new QLabel(this);
    m_pModelNotice->setWordWrap(true);
    m_pModelNotice->hide();
    m_pGrid = new CSwitchGrid(frame, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(Text(19035), this), 0, 0);
    layout->addWidget(m_pModelList, 0, 1);
    layout->addWidget(new QLabel(Text(19037), this), 0, 2);
    layout->addWidget(m_pPortList, 0, 3);
    layout->addWidget(m_pModelNotice, 1, 0, 1, 5);
    layout->addWidget(new QLabel(Text(19036), this), 2, 0);
    layout->addWidget(m_pTestInput, 2, 1);
    layout->addWidget(new QLabel(Text(19038), this), 2, 2);
    layout->addWidget(m_pTestOutput, 2, 3);
    layout->addWidget(m_pTestButton, 2, 4);
    layout->addWidget(m_pTestResult, 3, 0, 1, 5);
    auto* line = new CLineStatic(this);
    line->setObjectName(QStringLiteral("5257"));
    layout->addWidget(line, 4, 0, 1, 5);
    layout->addWidget(m_pGrid, 5, 0, 1, 5);
    auto* local = new QGroupBox(Text(19043), this);
    local->setObjectName(QStringLiteral("5231"));
    auto* localLayout = new QHBoxLayout(local);
    localLayout->addWidget(new QLabel(Text(19036), local));
    localLayout->addWidget(m_pLocalInput);
    localLayout->addWidget(new QLabel(Text(19038), local));
    localLayout->addWidget(m_pLocalOutput);
    layout->addWidget(local, 6, 0, 1, 5);
    layout->setRowStretch(5, 1);

    m_pModel = std::make_unique<CKnobwerkUiRelay>(this, sink);
    m_pModel->SetFrame(frame);
    // Needs the grid, which supplies the channel texts, and must precede Init, whose initial
    // selections search these lists by number.
    FillChannelLists();
    m_pModel->Init(m_pGrid, m_pLocalInput, m_pLocalOutput, m_pModelList, m_pPortList);
    ShowModelNotice();

    // Queued because one cell edit writes number and text separately and may report twice.
    // Collection then runs from the event loop, after both parts are in place.
    connect(m_pGrid, &CRowGrid::RowsChanged, this, [this] { CollectGridRows(); }, Qt::QueuedConnection);
    // activated is emitted for a user's choice and not for setCurrentIndex, so filling or
    // restoring a list does not count as an edit.
    connect(m_pLocalInput, &QComboBox::activated, this, [this] {
        m_pModel->OnEdited(&m_pModel->m_localInput, {SettingValue::I4(m_pLocalInput->currentData().toInt())});
    });
    connect(m_pLocalOutput, &QComboBox::activated, this, [this] {
        m_pModel->OnEdited(&m_pModel->m_localOutput, {SettingValue::I4(m_pLocalOutput->currentData().toInt())});
    });
    connect(m_pPortList, &QComboBox::activated, this, [this] {
        m_pModel->OnEdited(&m_pModel->m_port, {SettingValue::I4(m_pPortList->currentData().toInt())});
    });
    connect(m_pModelList, &QComboBox::activated, this, [this] { OnSelchangeSwitcherModel(); });
    connect(m_pTestButton, &QPushButton::clicked, this, [this] { OnTestSwitch(); });
}

CRelayDlg::~CRelayDlg()
{
    // The test thread uses this page and the frame, so it must finish before the members go. A
    // result still queued for the page is dropped by Qt when the page is destroyed.
    WaitForTest();
}

QString CRelayDlg::Text(unsigned int id) const
{
    return Load(m_pFrame, id);
}

// Takes a shared reference under the configuration lock, so the driver stays alive for the caller
// even if a model change replaces it in the frame meanwhile.
std::shared_ptr<CSwitcher> CRelayDlg::Driver() const
{
    if (m_pFrame == nullptr)
        return nullptr;
    std::lock_guard lock(m_pFrame->m_csConfig);
    return m_pFrame->m_pSwitcher;
}

// Asks the driver for its size without ever waiting for a send to end. The answer is remembered
// along with the driver it came from, and is empty when there is no driver or the query fails.
std::optional<SwitcherInfo> CRelayDlg::GetSwitcherCounts() const
{
    const std::shared_ptr<CSwitcher> driver = Driver();
    if (!driver)
        return std::nullopt;
    std::unique_lock lock(m_pFrame->m_csSwitcher, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A send holds the driver, maybe for seconds on a bad port: the page does not freeze for it.
        LOG4CPLUS_DEBUG(Logger(), "settings: the switcher is sending; its size as last read");
        // The remembered size counts only for the same driver. After a model change the old
        // router's 16x16, say, must not be taken for the new one's size.
        return driver == m_countsDriver ? m_counts : std::nullopt;
    }
    SwitcherInfo info;
    m_countsDriver = driver;
    // A failed query overwrites the remembered size too, so a stale one is not returned later.
    m_counts = driver->GetSwitcherInfo(info) == 0 ? std::optional<SwitcherInfo>(info) : std::nullopt;
    return m_counts;
}

// Refills every list on the page except the models, and the grid's choices with them. Each entry
// carries its channel or port number as item data, which is what SelectEntry searches and the edit
// handlers read. An unknown size counts as 0 and leaves the channel lists empty.
void CRelayDlg::FillChannelLists()
{
    for (QComboBox* list : {m_pLocalInput, m_pLocalOutput, m_pTestInput, m_pTestOutput, m_pPortList})
        list->clear();
    const auto counts = GetSwitcherCounts();
    const int inputs = counts ? counts->nInputCount : 0;
    const int outputs = counts ? counts->nOutputCount : 0;
    for (int n = 1; n <= inputs; ++n) {
        m_pTestInput->addItem(m_pGrid->ChannelText(n), n);
        m_pLocalInput->addItem(m_pGrid->ChannelText(n), n);
    }
    for (int n = 1; n <= outputs; ++n) {
        m_pTestOutput->addItem(m_pGrid->ChannelText(n), n);
        m_pLocalOutput->addItem(m_pGrid->ChannelText(n), n);
    }
    // The ports do not depend on the router: a driver without a table must still be movable to
    // another port.
    for (int n = 1; n <= 8; ++n)
        m_pPortList->addItem(QStringLiteral("COM%1").arg(n), n);
    // Gives each list a definite selection. An empty list gets -1, which OnTestSwitch turns into
    // channel 0.
    for (QComboBox* list : {m_pLocalInput, m_pLocalOutput, m_pTestInput, m_pTestOutput, m_pPortList})
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    m_pGrid->SetChannelCounts(inputs, outputs);
}

void CRelayDlg::ShowModelNotice()
{
    const std::shared_ptr<CSwitcher> driver = Driver();
    const auto counts = GetSwitcherCounts();
    // A driver that answers with a zero count has no usable table. A missing driver or an unknown
    // size shows no notice, since neither says anything about the table.
    if (driver && counts && (counts->nInputCount == 0 || counts->nOutputCount == 0)) {
        const QString table = driver->GetIniPath();
        LOG4CPLUS_WARN(Logger(), "settings: switcher model \"" << Utf8(counts->strModel) << "\" has no command table ("
                                                               << Utf8(table) << ")");
        m_pModelNotice->setText(Text(19044) + QStringLiteral(" ") + (table.isEmpty() ? counts->strModel : table));
        m_pModelNotice->show();
    } else {
        m_pModelNotice->clear();
        m_pModelNotice->hide();
    }
}

// Sends the whole table as one value set, since the rows form a single setting. A checked row
// "Studio" from input 2 to output 3 becomes "Studio$2$3$1".
void CRelayDlg::CollectGridRows()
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

// Takes effect at once, without waiting for Apply. The order matters: the name is stored and the
// frame updated first, then the lists are filled from the driver now in place, and only then are
// the rows reloaded and checked against its size.
void CRelayDlg::OnSelchangeSwitcherModel()
{
    const int index = m_pModelList->currentIndex();
    const QString name = m_pModelList->currentText();
    if (m_pFrame != nullptr) {
        {
            // The lock is released before UpdateConfig is called, so the call does not run with
            // m_csConfig held by this thread.
            std::lock_guard lock(m_pFrame->m_csConfig);
            m_pFrame->m_strSwitcherModule = name;
        }
        m_pFrame->m_hSettingsEvent[1].Set();
        m_pFrame->UpdateConfig();  // the driver of the new model
    }
    // The name went to the frame directly instead of through PushMember, so the relay must be told
    // that Cancel has something to revert.
    m_pModel->MarkPushed();
    FillChannelLists();
    m_pGrid->RemoveAllRows();
    // Reloaded from the configuration: rows are clamped to the new router, unapplied edits dropped.
    m_pModel->Init(m_pGrid, m_pLocalInput, m_pLocalOutput, m_pModelList, m_pPortList);
    m_pModel->MarkPushed();
    // Init selects the model from the configuration, which may still be the old one. The index
    // saved at the top brings back the user's pick, and OnEdited then records it as the pending
    // value.
    m_pModelList->setCurrentIndex(index);
    m_pModel->OnEdited(&m_pModel->m_model, {SettingValue::Text(name)});
    ShowModelNotice();
}

// Sends one switch on a worker thread and reports through ShowTestResult. The button stays
// disabled from here until the result has been shown.
void CRelayDlg::OnTestSwitch()
{
    if (m_testThread.joinable() && !m_pTestButton->isEnabled())
        return;  // one test at a time
    // An earlier thread that has delivered its result is still joinable, so it is joined before
    // m_testThread is reused.
    WaitForTest();
    // Widgets may be read only on the GUI thread, so the numbers are taken now and captured by
    // value. No selection gives 0, which the range check in the thread refuses.
    const int input = m_pTestInput->currentIndex() >= 0 ? m_pTestInput->currentData().toInt() : 0;
    const int output = m_pTestOutput->currentIndex() >= 0 ? m_pTestOutput->currentData().toInt() : 0;
    const std::shared_ptr<CSwitcher> driver = Driver();
    CDCBaseOutFrame* frame = m_pFrame;
    m_pTestButton->setEnabled(false);
    m_pTestResult->clear();
    // A send can take a second on a bad port: the page stays responsive and joins the thread later.
    m_testThread = std::jthread([this, driver, frame, input, output](std::stop_token) {
        // Refused stands unless the range check passes and a command exists. Only then is anything
        // sent, and the outcome becomes Done or PortFailed.
        TestResult result = TestResult::Refused;
        if (driver && frame != nullptr) {
            // Waits for any other user of the driver and is held through the send. Meanwhile
            // GetSwitcherCounts fails its try-lock and uses the remembered size.
            std::lock_guard lock(frame->m_csSwitcher);
            SwitcherInfo info;
            QString command;
            const bool inRange = driver->GetSwitcherInfo(info) == 0 && input >= 1 && output >= 1 &&
                                 input <= info.nInputCount && output <= info.nOutputCount;
            if (inRange && driver->GetCommand(input, output, command) == 0)
                result = driver->Switch(input, output) == 0 ? TestResult::Done : TestResult::PortFailed;
        }
        // Labels and buttons belong to the GUI thread, so the result is posted to the page's event
        // loop and not shown from here.
        QMetaObject::invokeMethod(this, [this, result] { ShowTestResult(result); }, Qt::QueuedConnection);
    });
}

// Blocks until a running send has ended, and does nothing if no test was started. The thread does
// not look at its stop token, so it cannot be cut short.
void CRelayDlg::WaitForTest()
{
    if (m_testThread.joinable())
        m_testThread.join();
}

void CRelayDlg::ShowTestResult(TestResult result)
{
    m_lastTestResult = result;
    const unsigned int text = result == TestResult::Done ? 19045 : result == TestResult::Refused ? 19046 : 19047;
    m_pTestResult->setText(Text(text));
    // Enabling the button is what lets OnTestSwitch accept another test.
    m_pTestButton->setEnabled(true);
}

void CRelayDlg::RestorePage()
{
    m_pModel->RestoreDefault();
}

void CRelayDlg::ApplyPage()
{
    // RowsChanged is delivered through the event loop, so the latest cell edit may not have
    // reached the model yet. Collecting here puts it into what is applied.
    CollectGridRows();
    m_pModel->Apply();
    PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

int CRelayDlg::OkPage()
{
    m_pModel->OnOK();
    return 0;
}

void CRelayDlg::CancelPage()
{
    m_pModel->OnCancel();
}
