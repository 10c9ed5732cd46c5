#pragma once
// What the edit view's presenter asks of the world around it, each behind a small interface so
// that the presenter runs without widgets and tests fake every side:
//   - IDrawdeckHost: the editor's main frame (bus, texts, settings, notices, its two requests);
//   - IDrawdeckDialogs: the file dialogs and the save question, which block until answered;
//   - IDrawdeckCanvas: the view window (repaint, focus, size, screen to client).
// GUI thread only.
#include <QPoint>
#include <QString>

#include <optional>

namespace drawdeck {

class IDrawdeckHost {
public:
    virtual ~IDrawdeckHost() = default;
    // The bus: the code goes by its range to the panel that owns it (or to nobody).
    virtual long SendMsg(int code, long value) = 0;
    virtual QString LoadText(unsigned int id) const = 0;
    // A modal notice with the frame as owner; returns the button pressed.
    virtual long MessageBox(const QString& caption, const QString& text) = 0;
    virtual QString CgFilesPath() const = 0;
    virtual QString CompanyLine() const = 0;
    virtual unsigned int Language() const = 0;  // 1 simplified Chinese, 2 traditional, 3 English
    virtual void PageSize(int& width, int& height) const = 0;
    virtual int UseGdiMode() const = 0;
    // Gives the frame window the keyboard focus (before a question or a drop).
    virtual void FocusFrame() = 0;
    // The frame's requests, served from its event loop: open a caption package; insert a picture
    // at a document point (answered with DOC_EDIT_INSERT_IMAGE). False when refused.
    virtual void RequestOpen(const QString& path) = 0;
    virtual bool RequestInsertImage(const QString& path, int x, int y) = 0;
};

// The answer to the save question.
enum class SaveAnswer { Invalid = 0, Yes, No, Cancel };

class IDrawdeckDialogs {
public:
    virtual ~IDrawdeckDialogs() = default;
    // The open dialog, opening in folder; nullopt when closed without OK.
    virtual std::optional<QString> AskOpenPath(const QString& folder) = 0;
    // The save dialog (overwrite question, "cg" added to a bare name); folder empty: no initial
    // folder. nullopt when closed without OK.
    virtual std::optional<QString> AskSavePath(const QString& folder) = 0;
    // The picture dialog of the picture and animation tools; nullopt when cancelled.
    virtual std::optional<QString> AskPicturePath(const QString& defaultSuffix, const QString& filter) = 0;
    // The question whether to save the edited page; Cancel offered only when withCancel.
    virtual SaveAnswer AskSave(const QString& caption, const QString& text, bool withCancel) = 0;
};

class IDrawdeckCanvas {
public:
    virtual ~IDrawdeckCanvas() = default;
    // Composes the page again and shows it.
    virtual void Repaint() = 0;
    virtual void TakeFocus() = 0;
    virtual QPoint ClientSizeOf() const = 0;  // width, height
    virtual QPoint MapFromScreen(QPoint screen) const = 0;
};

// The file dialogs' filters and the suffix a name typed without one gets.
inline constexpr char kCgFileFilter[] = "CG Files (*.cg *.CG)";
inline constexpr char kAllFilesFilter[] = "All Files (*)";
inline constexpr char kCgDefaultSuffix[] = "cg";

// The folder the open and save dialogs start in: the caption folder's "Cg".
QString CgDialogFolder(const QString& cgFilesPath);

}  // namespace drawdeck
