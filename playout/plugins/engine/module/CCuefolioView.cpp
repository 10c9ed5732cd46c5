/*
 * Publishes the latest constructed view through an atomic pointer and keeps a mutex-guarded list
 * path and a start-play counter on an otherwise empty form.
 */
#include "CCuefolioView.h"

#include <QVBoxLayout>

#include <atomic>

namespace {
std::atomic<CCuefolioView*> g_view{nullptr};
}  // namespace

AIRVANE_IMPLEMENT_DYNCREATE(CCuefolioView, CRuntimeObject)

CCuefolioView* GetCuefolioView() noexcept
{
    return g_view.load();
}

CCuefolioView::CCuefolioView()
{
    setObjectName(QStringLiteral("CuefolioView"));
    g_view.store(this);
}

CCuefolioView::~CCuefolioView()
{
    CCuefolioView* self = this;
    // Clears the pointer only while it still names this view: if B was constructed after A,
    // destroying A leaves B published.
    g_view.compare_exchange_strong(self, nullptr);
}

void CCuefolioView::OnInitialUpdate()
{
    // Repeated calls keep the first layout, since a widget accepts only one.
    if (layout() == nullptr)
        new QVBoxLayout(this);  // the grid and the buttons go here
}

void CCuefolioView::OnBnClickedButtonStartplay()
{
    ++m_startPlays;
}

QString CCuefolioView::GetCurrentListPath() const
{
    std::lock_guard lock(m_lock);
    // The return value is copied before the guard unlocks.
    return m_strCurrentListPath;
}

void CCuefolioView::SetCurrentListPath(const QString& path)
{
    std::lock_guard lock(m_lock);
    m_strCurrentListPath = path;
}
