#pragma once
// The edit view's logic without widgets: it owns the page editor model, carries out the bus codes
// of the edit view's range, turns the model's notifications into bus codes for the object tree,
// the attribute panels and the preview, and runs the file actions (open, save, save as, new, the
// closing question) and drops. The QWidget view forwards input to the model and paints what the
// model composed; everything that decides sits here.
//
// No unsaved page is lost: a save the designer asked for that fails or whose dialog is cancelled
// stops the new page, the open and the close, and leaves page and current file as they were.
//
// GUI thread only.
#include "Panekit/PanelBus.h"
#include "Drawdeck/DrawdeckSeams.h"

#include "Figmora/CCGEditManager.h"

#include <memory>


namespace drawdeck {

// Where the page lies in the view: its top-left corner in view pixels.
inline constexpr int kPageOriginX = 31;
inline constexpr int kPageOriginY = 31;

// The context menu's commands (texts 31011 to 31015).
enum MenuCommand : int {
    kMenuToTop = 10001,
    kMenuToBottom = 10002,
    kMenuUp = 10003,
    kMenuDown = 10004,
    kMenuDelete = 10005,
};
inline constexpr unsigned int kFirstMenuText = 31011;

// Text numbers.
inline constexpr unsigned int kTextSingleLine = 31001;
inline constexpr unsigned int kTextCrawlRoll = 31002;
inline constexpr unsigned int kTextNotice = 31003;
inline constexpr unsigned int kTextSaveQuestion = 31004;
inline constexpr unsigned int kTextAlreadyOpen = 31005;
inline constexpr unsigned int kTextError = 31006;
inline constexpr unsigned int kTextSaveFailed = 31007;
inline constexpr unsigned int kTextOpenFailed = 31008;
inline constexpr unsigned int kTextWarning = 31009;
inline constexpr unsigned int kTextMultiLine = 31016;

// The object kind (Edit_Obj_type) of an object of the page.
Edit_Obj_type KindOfObject(const CCgObject& object);

// Default content and face of a new text object: the content by kind (1: text 31001; 2: 31016;
// 5 and 6: 31002 when the company line is empty), the face by kind and language (a clock
// "Arial"; else language 2 "微軟正黑體", 3 "Verdana"). nullopt leaves the model's value.
struct TextDefaults {
    std::optional<QString> content;
    std::optional<QString> face;
};
TextDefaults DefaultsForNewText(Edit_Obj_type kind, unsigned int language, bool companyLineEmpty,
                                const IDrawdeckHost& host);

class DrawdeckPresenter final : public EditObserver, public UpdatePreviewNotify {
public:
    DrawdeckPresenter(IDrawdeckHost& host, IDrawdeckDialogs& dialogs, IDrawdeckCanvas& canvas);
    ~DrawdeckPresenter() override;
    DrawdeckPresenter(const DrawdeckPresenter&) = delete;
    DrawdeckPresenter& operator=(const DrawdeckPresenter&) = delete;

    // Creates and sets up the model once (the view's first update): bound to the view, the page
    // origin (31, 31), the host's page size, GDI mode and company line; this as its observer.
    void CreateModel(ICgEditView* view, std::shared_ptr<ICgTextMeasurer> measurer);
    CCGEditManager* Model() const noexcept { return m_model.get(); }

    // The bus codes of the edit view's range. DOC_EDIT_CLOSING answers kEditCloseAllowed or
    // kEditCloseRefused; every other code 0.
    int DocProc(int code, long value);
    // A context menu command.
    void OnMenuCommand(int command);

    // --- file actions (also reached through DocProc) ---
    void Open(const QString& path);
    // True when the page is safe: not edited, or saved now.
    bool Save();
    void SaveAs();
    void NewFile();
    int Closing();
    // Deletes the object the record names (id and kind); nothing when none has them.
    void DeleteByRecord(const CgObjInfo& record);
    // Deletes the first selected object and tells the tree.
    void DeleteFirstSelected();
    void Drop(const CgDropInfo& drop);

    const QString& CurrentFile() const noexcept { return m_currentFile; }
    bool IsPreviewing() const noexcept { return m_previewing; }

    // --- EditObserver ---
    void OnSelectObjChange(int* isNew, CommonAttrInfo* common, FontAttrInfo* font) override;
    void OnAllObjClear() override;
    void OnObjAdd(CgObjInfo* info) override;
    void OnSelectPageChange(CgPageInfo* page) override;
    void OnObjUpdate(CgObjInfo* info) override;
    void OnObjDelete(CgObjInfo* info) override;
    void OnTextObjContent(Edit_Obj_type kind, QString* content, char16_t* faceName) override;
    // --- UpdatePreviewNotify ---
    void OnPreviewUpdate(CCgObject* object) override;

private:
    void Send(int code, long value) { m_host.SendMsg(code, value); }
    void Notice(unsigned int caption, unsigned int text);
    // Asks whether to save the edited page; true when the action may go on (No, or a save that
    // succeeded), false when it must stop (Cancel, or a failed or cancelled save).
    bool SaveBeforeLeaving(bool withCancel);
    void TogglePreview();
    void OnScreenFormat();
    CCgObject* FindObject(std::uint32_t id, Edit_Obj_type kind) const;

    IDrawdeckHost& m_host;
    IDrawdeckDialogs& m_dialogs;
    IDrawdeckCanvas& m_canvas;
    std::unique_ptr<CCGEditManager> m_model;
    QString m_currentFile;
    bool m_previewing = false;
    bool m_quiet = false;  // the model's notifications reach no panel (a selection made to delete)
};

}  // namespace drawdeck
