#pragma once
// What the page editor model asks of its edit view window, and the callbacks it makes: the view
// implements them (and tests fake them). Called on the view's thread only.
#include "Figmora/CgEditRecords.h"
#include "Figmora/CgGeometry.h"

#include <QImage>
#include <QString>

#include <QtCore/qnamespace.h>

#include <optional>

class CCgObject;

class ICgEditView {
public:
    virtual ~ICgEditView() = default;
    // The composed view, already reduced to view pixels, for the window to show at (0, 0).
    virtual void ShowComposedView(const QImage& view) = 0;
    virtual figmora::CPoint ClientSize() const = 0;       // width, height in view pixels
    virtual int ScreenWidth() const = 0;                  // the width the view divisor follows
    virtual void CreateCaret(int width, int height) = 0;
    virtual void SetCaretPos(figmora::CPoint point) = 0;
    virtual void ShowCaret() = 0;
    virtual void HideCaret() = 0;
    virtual void SetCursor(Qt::CursorShape shape) = 0;
    // Asks the user for a picture file; nullopt when cancelled. filter as the dialog shows it.
    virtual std::optional<QString> PickPictureFile(const QString& defaultExtension, const QString& filter) = 0;
};

class EditObserver {
public:
    virtual ~EditObserver() = default;
    virtual void OnSelectObjChange(int* isNew, CommonAttrInfo* common, FontAttrInfo* font) = 0;
    virtual void OnAllObjClear() = 0;
    virtual void OnObjAdd(CgObjInfo* info) = 0;
    virtual void OnSelectPageChange(CgPageInfo* page) = 0;
    virtual void OnObjUpdate(CgObjInfo* info) = 0;
    virtual void OnObjDelete(CgObjInfo* info) = 0;
    // The observer may set the default text and overwrite the face name (32 units with the
    // terminator; the model copies back at most 31).
    virtual void OnTextObjContent(Edit_Obj_type kind, QString* content, char16_t* faceName) = 0;
};

class UpdatePreviewNotify {
public:
    virtual ~UpdatePreviewNotify() = default;
    virtual void OnPreviewUpdate(CCgObject* object) = 0;
};
