/*
 * Declares the adapter through which the presenter reaches the main frame: it implements the host
 * interface by holding a reference to the frame and passing calls on.
 */
#pragma once
// The edit view's host seam over the editor's main frame.
#include "Drawdeck/DrawdeckSeams.h"

class CDCBaseOutFrame;

namespace drawdeck {

class DrawdeckHost final : public IDrawdeckHost {
public:
    explicit DrawdeckHost(CDCBaseOutFrame& frame) : m_frame(frame) {}
    long SendMsg(int code, long value) override;
    QString LoadText(unsigned int id) const override;
    long MessageBox(const QString& caption, const QString& text) override;
    QString CgFilesPath() const override;
    QString CompanyLine() const override;
    unsigned int Language() const override;
    void PageSize(int& width, int& height) const override;
    int UseGdiMode() const override;
    void FocusFrame() override;
    void RequestOpen(const QString& path) override;
    bool RequestInsertImage(const QString& path, int x, int y) override;

private:
    // Borrowed, not owned: the frame must outlive this object, since every method goes through it.
    CDCBaseOutFrame& m_frame;
};

}  // namespace drawdeck
