#pragma once
// The modal settings dialog: the page list on the left, one page beside it, and four buttons that
// restore the current page's defaults, apply the current page, accept every page or cancel every page.
// After a step it tells the running program what changed: the host frame's settings events (first
// for switch settings, third for controller rows), messages to the playlist and the file browser, and
// CDCBaseOutFrame::UpdateConfig.
//
// Pages, by number: 0 folders, 1 play options, 2 playout channel, 3 capture channel, 4 switcher,
// 5 capture-source switching, 6 media copy. All seven exist in every run mode; the list shows the
// channel pages only in the playout modes 1 and 3 and the media copy page only in the edit modes 0
// and 2. Unlisted pages still take part in OK and Cancel.
//
// Values are checked before they change anything: Apply checks the current page, OK every page; a
// refused value is shown once (page, setting, reason), its page is selected, the refusal is logged,
// and no page is applied or saved.
//
// Messages go through the host frame's OnMessageBox, so the host program decides how they appear.
//
// Threads: the GUI thread; the dialog runs modally over the host frame.
#include "Knobwerk/binding/CKnobwerkUI.h"
#include "Knobwerk/dialog/CKnobwerkPage.h"

#include <QDialog>

#include <array>
#include <deque>
#include <functional>
#include <utility>

class CBCGPListBoxFont;
class CDCBaseOutFrame;
class CKnobwerkPage;
class CLineStatic;
class QPushButton;
class QStackedWidget;

class CKnobwerkDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 7;
    enum Page {
        PageFolders = 0,
        PagePlayOptions,
        PagePlayoutChannel,
        PageCaptureChannel,
        PageSwitcher,
        PageCaptureSources,
        PageMediaCopy,
    };
    // Builds the page of that number; the dialog parents and owns it. Null: an empty page.
    using PageFactory = std::function<CKnobwerkPage*(int page, CDCBaseOutFrame* frame, KnobwerkNotifySink sink,
                                                     QWidget* parent)>;

    // Runs OnInitDialog: the configuration accessor gets the frame, the card's channel tables are
    // rebuilt, the pages are made, Apply starts disabled.
    CKnobwerkDlg(CDCBaseOutFrame* frame, PageFactory factory, QWidget* parent = nullptr);
    // The destroy pass: every page cancelled (a page already saved or cancelled does nothing), the
    // settings events signalled for raised flags, UpdateConfig.
    ~CKnobwerkDlg() override;

    // A notification to the dialog, handled later on the GUI thread in posting order.
    void PostKnobwerkNotify(int code, long value);
    // Handles one notification now: 0 loop play to "Cuefolio.dll", 1 folders changed to
    // "Cliprack.dll" (SendMsg; a receiver that is not loaded is fine), 1001/1002 Apply on/off,
    // 1011 the folders page reads its rows again.
    void OnKnobwerkNotify(int code, long value);
    // Handles every notification posted so far.
    void DeliverNotifications();

    // The four buttons.
    void OnRestoreDefaults();
    void OnApply();
    void OnOK();
    void OnCancel();
    // Escape is Cancel.
    void reject() override;

    CKnobwerkPage* GetPage(int page) const;
    int GetCurrentPage() const { return m_nCurrentPage; }
    // Selects the list entry of a page (false when that page is not listed).
    bool SelectPage(int page);
    CBCGPListBoxFont* GetPageList() const { return m_pPageList; }
    CLineStatic* GetSeparator() const { return m_pSeparator; }
    QPushButton* GetRestoreButton() const { return m_pRestoreButton; }
    QPushButton* GetApplyButton() const { return m_pApplyButton; }
    QPushButton* GetOkButton() const { return m_pOkButton; }
    QPushButton* GetCancelButton() const { return m_pCancelButton; }

protected:
    // The title bar's close: every page cancelled, then the dialog ends as cancelled; the events and
    // UpdateConfig follow in the destroy pass.
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog(const PageFactory& factory);
    void BuildPages(const PageFactory& factory, int runMode);
    void OnSelChangePage(int row);
    void CancelAllPages();
    void SignalChanges();
    void UpdateHostConfig();
    // True when the page passes its check; otherwise shows, selects and logs the refusal.
    bool CheckPageValues(int page, KnobwerkCheckStep step);
    QString PageTitle(int page) const;
    QString Text(unsigned int id) const;

    CDCBaseOutFrame* m_pFrame;
    CBCGPListBoxFont* m_pPageList = nullptr;
    QStackedWidget* m_pStack = nullptr;
    CLineStatic* m_pSeparator = nullptr;
    QPushButton* m_pRestoreButton = nullptr;
    QPushButton* m_pApplyButton = nullptr;
    QPushButton* m_pOkButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    std::array<CKnobwerkPage*, kPageCount> m_pages{};
    int m_nCurrentPage = 0;
    std::deque<std::pair<int, long>> m_pendingNotifications;
    bool m_bDeliveryScheduled = false;
};
