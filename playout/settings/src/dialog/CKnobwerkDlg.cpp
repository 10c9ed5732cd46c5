/*
 * Runs the settings dialog: it builds the pages, lists those that suit the run mode, and turns the
 * buttons into calls on the pages. Restore and apply act on the current page, OK and cancel on all
 * of them. Pages report back through a sink into a queue, which is emptied from the event loop or
 * directly by OK. After apply, OK or cancel, raised change flags become events of the frame, and
 * the frame is told to update its configuration.
 */
#include "Knobwerk/dialog/CKnobwerkDlg.h"

#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"
#include "Knobwerk/dialog/CBCGPListBoxFont.h"
#include "Knobwerk/dialog/CKnobwerkPage.h"
#include "Knobwerk/dialog/CLineStatic.h"
#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/frame/MessageBox.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using playout::knobwerk::Logger;
using playout::knobwerk::Utf8;

namespace {

// An empty page: stands in where the factory gives none.
class EmptyPage final : public CKnobwerkPage {
public:
    using CKnobwerkPage::CKnobwerkPage;
    void RestorePage() override {}
    // Nothing here can be edited, yet Apply has to turn its button off again as on any other page.
    void ApplyPage() override { PostNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0); }
    int OkPage() override { return 0; }
    void CancelPage() override {}
};

// Interface texts of the page list entries, by page number.
constexpr std::array<unsigned int, CKnobwerkDlg::kPageCount> kPageTextIds{19000, 19001, 19002, 19003,
                                                                          19005, 19004, 19092};

}  // namespace

// The frame may be null: texts then come out empty, the run mode counts as 0 and this class skips
// its calls on the host.
CKnobwerkDlg::CKnobwerkDlg(CDCBaseOutFrame* frame, PageFactory factory, QWidget* parent)
    : QDialog(parent), m_pFrame(frame)
{
    setObjectName(QStringLiteral("KnobwerkDlg"));
    OnInitDialog(factory);
}

// Also finishes what closeEvent leaves open, as that cancels the pages but neither signals changes
// nor updates the host. Notifications queued from here on are never delivered, because the
// receiving dialog is going away.
CKnobwerkDlg::~CKnobwerkDlg()
{
    // The pages are children and still alive here; a page already saved or cancelled does nothing.
    CancelAllPages();
    SignalChanges();
    UpdateHostConfig();
}

QString CKnobwerkDlg::Text(unsigned int id) const
{
    return m_pFrame != nullptr ? m_pFrame->LoadStringW(id) : QString();
}

void CKnobwerkDlg::OnInitDialog(const PageFactory& factory)
{
    setWindowTitle(Text(19087));
    // Has to precede BuildPages: a setting loads its values as soon as it is initialised, and
    // without the frame it would get the answers for missing keys.
    g_KnobwerkCfg.SetFrame(m_pFrame);

    int runMode = 0;
    if (m_pFrame != nullptr) {
        // The channel pages list these tables.
        m_pFrame->m_card.GetTotalCardInfo();
        m_pFrame->m_card.GetAllCh(0, 0);
        m_pFrame->m_card.GetAllCh(0, 1);
        m_pFrame->m_card.GetAllCh(1, 0);
        m_pFrame->m_card.GetAllCh(1, 1);
        // Protects the read of the run mode and is released at the end of this block, so the pages
        // are built without holding it.
        std::lock_guard lock(m_pFrame->m_csConfig);
        runMode = m_pFrame->m_nRunMode;
    }

    m_pPageList = new CBCGPListBoxFont(this);
    m_pPageList->setObjectName(QStringLiteral("5020"));
    m_pPageList->setFixedWidth(150);
    m_pStack = new QStackedWidget(this);
    m_pSeparator = new CLineStatic(this);
    m_pSeparator->setObjectName(QStringLiteral("5021"));
    m_pRestoreButton = new QPushButton(Text(19055), this);
    m_pRestoreButton->setObjectName(QStringLiteral("5022"));
    m_pApplyButton = new QPushButton(Text(19056), this);
    m_pApplyButton->setObjectName(QStringLiteral("5023"));
    m_pOkButton = new QPushButton(Text(19057), this);
    m_pOkButton->setObjectName(QStringLiteral("5024"));
    m_pCancelButton = new QPushButton(Text(19058), this);
    m_pCancelButton->setObjectName(QStringLiteral("5025"));
    // Buttons in a Qt dialog are auto-default from the start, so Enter in an edit field could
    // otherwise press one of them.
    for (QPushButton* button : {m_pRestoreButton, m_pApplyButton, m_pOkButton, m_pCancelButton})
        button->setAutoDefault(false);

    auto* pages = new QHBoxLayout;
    pages->addWidget(m_pPageList);
    pages->addWidget(m_pStack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pRestoreButton);
    buttons->addStretch(1);
    buttons->addWidget(m_pApplyButton);
    buttons->addWidget(m_pOkButton);
    buttons->addWidget(m_pCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pages, 1);
    layout->addWidget(m_pSeparator);
    layout->addLayout(buttons);

    // Pages may already post notifications while they are built. These wait in the queue, and the
    // disable posted at the end of this method stands behind them, so Apply starts out disabled.
    BuildPages(factory, runMode);

    if (m_pFrame != nullptr) {
        for (CKnobwerkPage* page : m_pages)
            page->SetGridColors(m_pFrame->m_gridColors);
    }

    connect(m_pPageList, &QListWidget::currentRowChanged, this, &CKnobwerkDlg::OnSelChangePage);
    connect(m_pRestoreButton, &QPushButton::clicked, this, &CKnobwerkDlg::OnRestoreDefaults);
    connect(m_pApplyButton, &QPushButton::clicked, this, &CKnobwerkDlg::OnApply);
    connect(m_pOkButton, &QPushButton::clicked, this, &CKnobwerkDlg::OnOK);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CKnobwerkDlg::OnCancel);

    // Nothing to apply yet.
    PostKnobwerkNotify(KNOBWERK_NOTIFY_DISABLE_APPLY, 0);
}

// Makes each page, even one the run mode does not list, so that m_pages has no gaps and OK and
// cancel can go through all of them.
void CKnobwerkDlg::BuildPages(const PageFactory& factory, int runMode)
{
    KnobwerkNotifySink sink = [this](int code, long value) { PostKnobwerkNotify(code, value); };
    // Mode 1 lists the two channel pages but not media copy, mode 0 the other way round, and a
    // mode such as 4 lists neither. The remaining pages are always listed.
    auto listed = [runMode](int page) {
        if (page == PagePlayoutChannel || page == PageCaptureChannel)
            return runMode == 1 || runMode == 3;
        if (page == PageMediaCopy)
            return runMode == 0 || runMode == 2;
        return true;
    };
    // List order: folders, play options, [playout channel, capture channel], switcher, capture
    // sources, [media copy].
    for (int page = 0; page < kPageCount; ++page) {
        CKnobwerkPage* made = factory ? factory(page, m_pFrame, sink, m_pStack) : nullptr;
        if (made == nullptr)
            made = new EmptyPage(m_pFrame, sink, m_pStack);
        made->setObjectName(QStringLiteral("KnobwerkPage%1").arg(page));
        m_pages[static_cast<std::size_t>(page)] = made;
        m_pStack->addWidget(made);
        if (listed(page)) {
            auto* item = new QListWidgetItem(PageTitle(page));
            // Row and page number part ways once a page is left out: without the two channel pages
            // the later ones move up two rows. The number therefore travels with the item.
            item->setData(Qt::UserRole, page);
            m_pPageList->addItem(item);
        }
    }
    m_pPageList->blockSignals(true);
    // The folders page is listed in every run mode and comes first, so list, stack and current
    // page number agree from the start.
    m_pPageList->setCurrentRow(0);
    m_pPageList->blockSignals(false);
    m_pStack->setCurrentWidget(m_pages[PageFolders]);
    m_nCurrentPage = PageFolders;
}

QString CKnobwerkDlg::PageTitle(int page) const
{
    if (page < 0 || page >= kPageCount)
        return {};
    return Text(kPageTextIds[static_cast<std::size_t>(page)]);
}

CKnobwerkPage* CKnobwerkDlg::GetPage(int page) const
{
    return page >= 0 && page < kPageCount ? m_pages[static_cast<std::size_t>(page)] : nullptr;
}

// Returns false for a page that is not listed and leaves the selection alone. Otherwise the list's
// signal runs OnSelChangePage, which switches the stack.
bool CKnobwerkDlg::SelectPage(int page)
{
    for (int row = 0; row < m_pPageList->count(); ++row) {
        if (m_pPageList->item(row)->data(Qt::UserRole).toInt() == page) {
            m_pPageList->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

void CKnobwerkDlg::OnSelChangePage(int row)
{
    // Row -1 means that nothing is selected; the stack then goes on showing the last page although
    // no page is current.
    QListWidgetItem* item = row >= 0 ? m_pPageList->item(row) : nullptr;
    const int page = item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
    if (CKnobwerkPage* shown = GetPage(page))
        m_pStack->setCurrentWidget(shown);
    // No selection: restore and apply do nothing.
    m_nCurrentPage = page;
}

// The first notification of a burst schedules one delivery and the others just join the queue.
// Handling is put off so that a page can finish its own work first, and so that a page under
// construction never meets a handler that needs m_pages complete.
void CKnobwerkDlg::PostKnobwerkNotify(int code, long value)
{
    m_pendingNotifications.emplace_back(code, value);
    if (!m_bDeliveryScheduled) {
        m_bDeliveryScheduled = true;
        QMetaObject::invokeMethod(this, [this] { DeliverNotifications(); }, Qt::QueuedConnection);
    }
}

void CKnobwerkDlg::DeliverNotifications()
{
    // Lowered before the loop so that a notification posted by a handler can schedule again. The
    // loop takes that one too if it is still running, and the extra delivery then finds an empty
    // queue, as it also does after the direct call in OnOK.
    m_bDeliveryScheduled = false;
    while (!m_pendingNotifications.empty()) {
        // Copied and removed before it is handled, because the handler may add to the queue or
        // cause another delivery.
        const auto [code, value] = m_pendingNotifications.front();
        m_pendingNotifications.pop_front();
        OnKnobwerkNotify(code, value);
    }
}

void CKnobwerkDlg::OnKnobwerkNotify(int code, long value)
{
    switch (code) {
    case KNOBWERK_NOTIFY_LOOP_PLAY:
        if (m_pFrame != nullptr)
            m_pFrame->SendMsg(QStringLiteral("Cuefolio.dll"), KNOBWERK_LOOP_PLAY, value, 0);
        break;
    case KNOBWERK_NOTIFY_FOLDERS_CHANGED:
        // The file browser may not be loaded; then nothing receives it.
        if (m_pFrame != nullptr)
            m_pFrame->SendMsg(QStringLiteral("Cliprack.dll"), KNOBWERK_FOLDERS_CHANGED, value, 0);
        break;
    case KNOBWERK_NOTIFY_ENABLE_APPLY:
        m_pApplyButton->setEnabled(true);
        break;
    case KNOBWERK_NOTIFY_DISABLE_APPLY:
        m_pApplyButton->setEnabled(false);
        break;
    case KNOBWERK_NOTIFY_REFRESH_FOLDERS:
        m_pages[PageFolders]->RefreshFolders();
        break;
    default:
        break;
    }
}

// Returns true if the caller may go on. On a refusal the page is brought to the front before the
// message, so the operator sees the values in question behind it.
bool CKnobwerkDlg::CheckPageValues(int page, KnobwerkCheckStep step)
{
    CKnobwerkPage* checked = GetPage(page);
    if (checked == nullptr)
        return true;
    const SettingProblem problem = checked->CheckPage(step);
    // Either part alone makes a problem: a page's own check can give a reason without naming a
    // setting.
    if (problem.setting == nullptr && problem.reason.isEmpty())
        return true;

    // Builds "page title - setting: reason"; without a setting name it is "page title: reason".
    QString text = PageTitle(page);
    if (!problem.settingName.isEmpty())
        text += QStringLiteral(" - ") + problem.settingName;
    text += QStringLiteral(": ") + problem.reason;
    LOG4CPLUS_WARN(Logger(), "settings not applied: " << Utf8(text));
    SelectPage(page);
    if (m_pFrame != nullptr)
        m_pFrame->OnMessageBox(problem.caption.isEmpty() ? Text(19087) : problem.caption, text, MB_OK | MB_ICONWARNING);
    return false;
}

void CKnobwerkDlg::OnRestoreDefaults()
{
    if (CKnobwerkPage* page = GetPage(m_nCurrentPage))
        page->RestorePage();
}

// Checks and applies the current page only; edits on other pages wait for their own Apply or for
// OK.
void CKnobwerkDlg::OnApply()
{
    CKnobwerkPage* page = GetPage(m_nCurrentPage);
    if (page == nullptr || !CheckPageValues(m_nCurrentPage, KnobwerkCheckStep::Apply))
        return;
    page->ApplyPage();
    SignalChanges();
    UpdateHostConfig();
}

void CKnobwerkDlg::OnOK()
{
    // Every page is checked before any is applied or saved, so a refusal changes nothing.
    for (int page = 0; page < kPageCount; ++page) {
        if (!CheckPageValues(page, KnobwerkCheckStep::OK))
            return;
    }
    // Lowered before the pages save, so that a failure from an earlier save is not reported for
    // this one.
    g_KnobwerkCfg.ClearSaveFailure();
    for (CKnobwerkPage* page : m_pages)
        page->OkPage();
    // What the pages raised while accepting (loop play, folders changed) reaches its receivers
    // before the dialog ends.
    DeliverNotifications();
    // A failed save is reported but does not keep the dialog open: the applied values stay in
    // force and the dialog still ends as accepted.
    if (g_KnobwerkCfg.HasSaveFailed() && m_pFrame != nullptr) {
        m_pFrame->OnMessageBox(Text(19087), Text(19088) + QStringLiteral("\n") + g_KnobwerkCfg.GetPath(),
                               MB_OK | MB_ICONERROR);
    }
    if (g_bNeedRestart) {
        if (m_pFrame != nullptr)
            m_pFrame->OnMessageBox(QString(), Text(19059), MB_OK);
        // Lowered even without a frame, so the next dialog does not repeat the message for these
        // changes.
        g_bNeedRestart = false;
    }
    SignalChanges();
    UpdateHostConfig();
    done(QDialog::Accepted);
}

void CKnobwerkDlg::OnCancel()
{
    CancelAllPages();
    SignalChanges();
    UpdateHostConfig();
    done(QDialog::Rejected);
}

// Escape arrives here and is treated like the Cancel button. OnCancel has to end through done(),
// since calling reject() from there would come back to this method without end.
void CKnobwerkDlg::reject()
{
    OnCancel();
}

// Takes the place of QDialog's own handling, which would go through reject(). Change flags raised
// by the cancelling stay up until the destructor signals them.
void CKnobwerkDlg::closeEvent(QCloseEvent* event)
{
    CancelAllPages();
    done(QDialog::Rejected);
    event->accept();
}

// Runs again from the destructor after OK or Cancel, so each page's CancelPage must bear being
// called once its edits are already settled.
void CKnobwerkDlg::CancelAllPages()
{
    for (CKnobwerkPage* page : m_pages) {
        if (page != nullptr)
            page->CancelPage();
    }
}

// The flags are lowered even without a frame, so they cannot carry over to a later dialog. A
// repeated call finds them down and sets no event, which is why the buttons and the destructor can
// both call this.
void CKnobwerkDlg::SignalChanges()
{
    if (m_pFrame != nullptr) {
        if (g_bSwitchSettingsChanged)
            m_pFrame->m_hSettingsEvent[0].Set();
        if (g_bControllerSettingsChanged)
            m_pFrame->m_hSettingsEvent[2].Set();
    }
    g_bSwitchSettingsChanged = false;
    g_bControllerSettingsChanged = false;
}

void CKnobwerkDlg::UpdateHostConfig()
{
    if (m_pFrame != nullptr)
        m_pFrame->UpdateConfig();
}
