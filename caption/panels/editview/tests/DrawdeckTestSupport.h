/*
 * Surrounds the presenter with scripted answers and call records, so a test can drive it without a
 * window or a real dialog. A test sets public fields, which are read at the moment of each call
 * and can therefore change midway, and afterwards compares the records in the order they were
 * made. Nothing here clears a record or counter, so a test that needs only the latest step empties
 * the list or takes a difference.
 */
#pragma once
// Fakes for the edit view's presenter: a host that records the bus and the notices, dialogs that
// answer from a script, a canvas and a model view that count what they are asked.
#include "Drawdeck/DrawdeckPresenter.h"

#include <QImage>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drawdeck_test {

// The value is kept as a bare number. Where it is a record's address, read the record from onSend
// during the call, not from here later.
struct SentCode {
    int code;
    long value;
};

class FakeHost final : public drawdeck::IDrawdeckHost {
public:
    long SendMsg(int code, long value) override
    {
        sent.push_back({code, value});
        // Calling an empty std::function throws, and most tests install none.
        if (onSend)
            onSend(code, value);
        return 0;
    }
    QString LoadText(unsigned int id) const override { return QStringLiteral("T%1").arg(id); }
    long MessageBox(const QString& caption, const QString& text) override
    {
        notices.push_back((caption + QLatin1Char('|') + text).toStdString());
        return 1;
    }
    QString CgFilesPath() const override { return cgFolder; }
    QString CompanyLine() const override { return company; }
    unsigned int Language() const override { return language; }
    void PageSize(int& width, int& height) const override
    {
        width = pageWidth;
        height = pageHeight;
    }
    int UseGdiMode() const override { return 0; }
    void FocusFrame() override { ++focusFrame; }
    void RequestOpen(const QString& path) override { requests.push_back("open " + path.toStdString()); }
    // Notes the request and inserts nothing; a test that wants the picture sends
    // DOC_EDIT_INSERT_IMAGE itself.
    bool RequestInsertImage(const QString& path, int x, int y) override
    {
        requests.push_back("insert " + path.toStdString() + " " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> out;
        for (const SentCode& s : sent)
            out.push_back(s.code);
        return out;
    }

    std::vector<SentCode> sent;
    std::function<void(int, long)> onSend;
    std::vector<std::string> notices;
    std::vector<std::string> requests;
    QString cgFolder = QStringLiteral("/captions/");
    QString company;
    unsigned int language = 1;
    int pageWidth = 720;
    int pageHeight = 576;
    int focusFrame = 0;
};

class FakeDialogs final : public drawdeck::IDrawdeckDialogs {
public:
    std::optional<QString> AskOpenPath(const QString& folder) override
    {
        asked.push_back("open " + folder.toStdString());
        return openPath;
    }
    std::optional<QString> AskSavePath(const QString& folder) override
    {
        asked.push_back("save " + folder.toStdString());
        return savePath;
    }
    std::optional<QString> AskPicturePath(const QString&, const QString&) override { return std::nullopt; }
    // Returns the scripted answer even if it is Cancel and no Cancel was offered; the suffix in
    // the record shows which question it was.
    drawdeck::SaveAnswer AskSave(const QString& caption, const QString& text, bool withCancel) override
    {
        asked.push_back((caption + QLatin1Char('|') + text).toStdString() + (withCancel ? " +cancel" : ""));
        return answer;
    }
    // Left unset, a path means that the user cancelled the dialog.
    std::optional<QString> openPath;
    std::optional<QString> savePath;
    drawdeck::SaveAnswer answer = drawdeck::SaveAnswer::No;
    std::vector<std::string> asked;
};

class FakeCanvas final : public drawdeck::IDrawdeckCanvas {
public:
    void Repaint() override { ++repaints; }
    void TakeFocus() override { ++focus; }
    QPoint ClientSizeOf() const override { return size; }
    // With the origin at 1000,500, screen point 1390,650 becomes client point 390,150.
    QPoint MapFromScreen(QPoint screen) const override { return screen - origin; }
    QPoint size{400, 300};
    QPoint origin{1000, 500};
    int repaints = 0;
    int focus = 0;
};

class FakeModelView final : public ICgEditView {
public:
    void ShowComposedView(const QImage& view) override
    {
        // Keeps the address and not a copy, so last shows later drawing into the same image and is
        // valid only while the model keeps that image.
        last = &view;
        ++shows;
    }
    figmora::CPoint ClientSize() const override { return {400, 300}; }
    int ScreenWidth() const override { return screen; }
    void CreateCaret(int, int) override {}
    void SetCaretPos(figmora::CPoint) override {}
    void ShowCaret() override {}
    void HideCaret() override {}
    void SetCursor(Qt::CursorShape) override {}
    std::optional<QString> PickPictureFile(const QString&, const QString&) override { return std::nullopt; }
    const QImage* last = nullptr;
    int shows = 0;
    int screen = 1920;
};

}  // namespace drawdeck_test
