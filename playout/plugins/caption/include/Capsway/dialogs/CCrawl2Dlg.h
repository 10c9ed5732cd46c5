#pragma once
// The crawl 2 page: the crawl 1 page with the other identity (logo 8, keys "Crawl2"). It goes on
// air only through its own Apply. GUI thread only.
#include "Capsway/dialogs/CCrawlDlg.h"

// No signals of its own, so no meta-object of its own either.
class CCrawl2Dlg final : public CCrawlDlg {
public:
    explicit CCrawl2Dlg(ICgRenderLink& link, QWidget* parent = nullptr) : CCrawlDlg(capsway::kCrawl2, link, parent) {}
};
