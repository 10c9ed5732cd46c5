/*
 * Adapts a CCGPageSever to the ICgPageRenderer interface, so that the dispatcher's calls reach a
 * real page. Each method forwards directly to the page and keeps no state of its own; only
 * argument and result types are converted on the way.
 */
#pragma once
// The dispatcher's renderer seam over a real page renderer: what the render service gives each of
// its channels. Calls on the service thread, as the page renderer requires.
#include "Glyphhost/ICgServiceChannels.h"

#include "Figmora/CCGPageSever.h"

namespace glyphhost {

class CCgPageSeverRenderer final : public ICgPageRenderer {
public:
    // Holds a reference without owning it, so the page must outlive this object.
    explicit CCgPageSeverRenderer(CCGPageSever& page) : m_page(page) {}

    void SetMaxPageSize(int width, int height) override { m_page.SetMaxPageSize(width, height); }
    int StopCgScreen() override { return int(m_page.StopCgScreen()); }
    int OpenCgFile(const QString& path) override { return int(m_page.OpenCgFile(path)); }
    QString GetOpenError() const override { return QString::fromStdString(m_page.GetOpenError()); }
    figmora::MosaicTable GetMosaicTable() const override { return m_page.GetMosaicTable(); }
    int StopCgFile() override { return int(m_page.StopCgFile()); }
    int UpdateCGLogo(int id, int type, int operation, int visible, QPoint point, int flyRange, const QString& text,
                     const FontAtrribute& attributes, const Logo_Ext_Param& ext) override
    {
        // The id is cast to unsigned without a range check: -1 would arrive as 4294967295 where
        // int has 32 bits. The ext pointer refers to the caller's object and is not null.
        return int(m_page.UpdateCGLogo(unsigned(id), type, unsigned(operation), visible, {point.x(), point.y()},
                                       flyRange, text, attributes, &ext));
    }
    int MoveLogo(int id, int kind) override { return int(m_page.MoveLogo(unsigned(id), kind)); }
    int DeleteLogo(int id) override { return int(m_page.DeleteLogo(unsigned(id))); }
    int ShowLogo(int id, int visible) override { return int(m_page.ShowLogo(unsigned(id), visible)); }
    int ClearLogo() override { return int(m_page.ClearLogo()); }

private:
    CCGPageSever& m_page;
};

}  // namespace glyphhost
