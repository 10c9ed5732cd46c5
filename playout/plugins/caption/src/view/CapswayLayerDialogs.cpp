// The ten layer dialogs behind the panel's one face: each is made with the panel's shared calls
// (the link, the caption folder, the texts, the settings writers and the operator's notices) and
// answers the panel's start-up, push and playlist calls in its own terms.
#include "Capsway/view/ICapswayLayerDialog.h"

#include "Capsway/dialogs/CAnimationDlg.h"
#include "Capsway/dialogs/CClockDlg.h"
#include "Capsway/dialogs/CCountDownDlg.h"
#include "Capsway/dialogs/CCrawl2Dlg.h"
#include "Capsway/dialogs/CCrawlDlg.h"
#include "Capsway/dialogs/CRollDlg.h"
#include "Capsway/dialogs/CStextDlg.h"
#include "Capsway/dialogs/CTVDlg.h"
#include "Capsway/layers/StaticLayerSettings.h"
#include "Capsway/link/ICgRenderLink.h"
#include "Capsway/settings/LayerSettingsIo.h"
#include "PlatformOs/FileTime.h"

#include <QLabel>
#include <QVBoxLayout>

namespace capsway {

namespace {

// Gives the dialogs a function they can call without testing it, with a do-nothing one when no
// notice is set. The copy is taken at this moment, so a notice assigned to the services later is
// not picked up.
std::function<void(const QString&)> NoticeOf(const CapswayViewServices& s)
{
    return s.notice ? s.notice : [](const QString&) {};
}

// Adapts the logo dialog to the panel's common interface. As in the other pages here, m_dlg is a
// plain pointer that the page does not delete: the dialog belongs to its Qt parent.
class TvLogoPage final : public ICapswayLayerDialog {
public:
    TvLogoPage(CapswayViewServices& s, QWidget* parent) : m_s(s), m_dlg(new CTVDlg(*s.link, parent))
    {
        m_dlg->SetCaptionFolder(s.cgFolder);
        if (s.settings)
            SaveThrough(m_dlg->Model(), *s.settings, NoticeOf(s));
        // Assigned only when present, so the model otherwise keeps the messageBox it was built
        // with.
        if (s.message)
            m_dlg->Model().messageBox = s.message;
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(m_s.loadString); }
    void LoadSettings(const CaptionLayerSettings& settings) override { m_dlg->LoadLayerSettings(settings.tvlogo); }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }

private:
    // Kept so that SetLangTexts reads loadString at the time of the call; the services must
    // therefore outlive the page.
    CapswayViewServices& m_s;
    CTVDlg* m_dlg;
};

CClockDlg::Host ClockHost(const CapswayViewServices& s)
{
    // The host is filled with copies, and a missing message function becomes one that ignores its
    // arguments, so the dialog gets a callable in either case.
    return CClockDlg::Host{s.loadString, NoticeOf(s), s.message ? s.message : [](const QString&, const QString&) {}};
}

class ClockPage final : public ICapswayLayerDialog {
public:
    // Dereferences link and settings without a test, relying on the check in
    // MakeCapswayLayerDialog. No reference to the services is kept, because the dialog receives
    // its text loader in the host, which is why its SetLangTexts takes no argument.
    ClockPage(CapswayViewServices& s, QWidget* parent)
        : m_dlg(new CClockDlg(*s.link, platform::SystemWallClock::Instance(), *s.settings, ClockHost(s), parent))
    {
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(); }
    void LoadSettings(const CaptionLayerSettings& settings) override { m_dlg->SetSettings(settings.clock); }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }
    int Mode() const override { return m_dlg->CurrentValues().mode; }
    void SetMode(int mode) override { m_dlg->SetMode(mode); }
    void StopTimers() override { m_dlg->StopTimers(); }

private:
    CClockDlg* m_dlg;
};

// Serves both corner logos: m_second, fixed at construction, picks the dialog class and later the
// half of the settings to load.
class CornerLogoPage final : public ICapswayLayerDialog {
public:
    CornerLogoPage(CaptionLayer layer, CapswayViewServices& s, QWidget* parent)
        : m_s(s), m_second(layer == CaptionLayer::CornerLogo2),
          m_dlg(m_second ? new CAnimation2Dlg(*s.link, parent) : new CAnimationDlg(*s.link, parent))
    {
        if (s.settings)
            m_dlg->SaveThrough(*s.settings, NoticeOf(s));
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(m_s.loadString); }
    void LoadSettings(const CaptionLayerSettings& settings) override
    {
        m_dlg->LoadLayerSettings(m_second ? settings.animation2 : settings.animation1);
    }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }

private:
    CapswayViewServices& m_s;
    // Must stay declared before m_dlg: members are initialised in declaration order, and the
    // initialiser of m_dlg reads this flag to choose the class.
    bool m_second;
    CAnimationDlg* m_dlg;
};

CCountDownDlg::Host CountDownHost(const CapswayViewServices& s)
{
    // askPlaylist starts empty and is filled just below, on both branches.
    CCountDownDlg::Host host{s.loadString, NoticeOf(s),
                             s.message ? s.message : [](const QString&, const QString&) {}, nullptr};
    // The frame pointer is captured as it stands now, so the frame must remain valid for as long
    // as the dialog may ask. Without a frame the question is answered with 0.
    if (CDCBaseOutFrame* frame = s.host)
        host.askPlaylist = [frame] { return CCountDownDlg::AskPlaylist(*frame); };
    else
        host.askPlaylist = [] { return 0; };
    return host;
}

class CountDownPage final : public ICapswayLayerDialog {
public:
    CountDownPage(CapswayViewServices& s, QWidget* parent)
        : m_dlg(new CCountDownDlg(*s.link, *s.settings, CountDownHost(s), parent))
    {
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(); }
    void LoadSettings(const CaptionLayerSettings& settings) override { m_dlg->SetSettings(settings.countDown); }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }
    // The seconds arrive already set to 0 for a stop, since CCapswayView::OnCountDown does that
    // before calling.
    void UpdateCountDown(bool start, int seconds) override { m_dlg->UpdateCountDown(start, seconds); }

private:
    CCountDownDlg* m_dlg;
};

class StextPage final : public ICapswayLayerDialog {
public:
    StextPage(CapswayViewServices& s, QWidget* parent) : m_s(s), m_dlg(new CStextDlg(*s.link, parent))
    {
        if (s.settings)
            SaveThrough(m_dlg->Model(), *s.settings, NoticeOf(s));
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(m_s.loadString); }
    void LoadSettings(const CaptionLayerSettings& settings) override { m_dlg->LoadLayerSettings(settings.stext); }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }
    // The one page here that overrides SetProgramName; CCapswayView::OnProgramName sends the name
    // of the started item to this layer.
    void SetProgramName(const QString& name) override { m_dlg->SetProgramName(name); }

private:
    CapswayViewServices& m_s;
    CStextDlg* m_dlg;
};

class CrawlPage final : public ICapswayLayerDialog {
public:
    CrawlPage(CaptionLayer layer, CapswayViewServices& s, QWidget* parent)
        : m_s(s), m_second(layer == CaptionLayer::Crawl2),
          m_dlg(m_second ? new CCrawl2Dlg(*s.link, parent) : new CCrawlDlg(*s.link, parent))
    {
        // Passed as a pointer and without a test, unlike the pages that call SaveThrough with a
        // reference.
        m_dlg->SetSettingsIo(s.settings);
        m_dlg->SetNoticeLine(NoticeOf(s));
        // The dialog's callback takes just the text, so the wrapper adds a fixed caption. It
        // captures a copy of the function and does not depend on the services afterwards.
        if (s.message)
            m_dlg->SetMessageBox([message = s.message](const QString& text) { message(QStringLiteral("提示"), text); });
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(m_s.loadString); }
    void LoadSettings(const CaptionLayerSettings& settings) override
    {
        m_dlg->LoadSettings(m_second ? settings.crawl2 : settings.crawl);
    }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }

private:
    CapswayViewServices& m_s;
    // Read by the initialiser of m_dlg, so it has to be declared before it.
    bool m_second;
    CCrawlDlg* m_dlg;
};

class RollPage final : public ICapswayLayerDialog {
public:
    RollPage(CaptionLayer layer, CapswayViewServices& s, QWidget* parent)
        : m_s(s), m_second(layer == CaptionLayer::Roll2),
          m_dlg(m_second ? new CRoll2Dlg(*s.link, parent) : new CRollDlg(*s.link, parent))
    {
        // Saving and the operator's notices are set up in one call; the services' message function
        // is not used by this page.
        if (s.settings)
            m_dlg->SaveThrough(*s.settings, NoticeOf(s));
    }
    QWidget* Widget() override { return m_dlg; }
    void SetLangTexts() override { m_dlg->SetLangTexts(m_s.loadString); }
    void LoadSettings(const CaptionLayerSettings& settings) override
    {
        m_dlg->LoadLayerSettings(m_second ? settings.roll2 : settings.roll);
    }
    void UpdateLogo() override { m_dlg->UpdateLogo(); }

private:
    CapswayViewServices& m_s;
    // The order of this field and m_dlg matters here too, for the choice between CRoll2Dlg and
    // CRollDlg.
    bool m_second;
    CRollDlg* m_dlg;
};

}  // namespace

std::unique_ptr<ICapswayLayerDialog> MakeCapswayLayerDialog(CaptionLayer layer, CapswayViewServices& services,
                                                            QWidget* parent)
{
    // The page constructors dereference both pointers, some without testing them, so this check
    // has to come before the switch. A null result is allowed: CCapswayView leaves the slot empty
    // and skips that layer.
    if (services.link == nullptr || services.settings == nullptr)
        return nullptr;
    // There is no default label, so a compiler with switch warnings on can point out a layer added
    // later without a page.
    switch (layer) {
    case CaptionLayer::StationLogo:
        return std::make_unique<TvLogoPage>(services, parent);
    case CaptionLayer::Clock:
        return std::make_unique<ClockPage>(services, parent);
    case CaptionLayer::CornerLogo1:
    case CaptionLayer::CornerLogo2:
        return std::make_unique<CornerLogoPage>(layer, services, parent);
    case CaptionLayer::CountDown:
        return std::make_unique<CountDownPage>(services, parent);
    case CaptionLayer::StaticText:
        return std::make_unique<StextPage>(services, parent);
    case CaptionLayer::Crawl1:
    case CaptionLayer::Crawl2:
        return std::make_unique<CrawlPage>(layer, services, parent);
    case CaptionLayer::Roll1:
    case CaptionLayer::Roll2:
        return std::make_unique<RollPage>(layer, services, parent);
    }
    // Reached only for a value that is none of the enumerators, for instance one cast from an
    // integer.
    return nullptr;
}

}  // namespace capsway
