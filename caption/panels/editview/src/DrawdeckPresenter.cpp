/*
 * Decides what the edit view does with bus codes, menu commands and model notifications. Codes
 * come in through DocProc and turn into model calls or file actions; the model answers through the
 * observer methods, which send codes on to the tree, the attribute panels and the preview.
 * CreateModel has to run first, as DocProc and OnMenuCommand do nothing without a model. Two flags
 * link the paths: m_quiet mutes the selection and object notifications during a deletion by
 * record, and m_previewing tells the preview toggle which way to go.
 */
#include "Drawdeck/DrawdeckPresenter.h"

#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgImage.h"
#include "Figmora/CCgRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CCgTextCrawlObject.h"
#include "Figmora/CCgTextObjectEx.h"
#include "Figmora/CCgTextRollObject.h"
#include "Figmora/CCgTimeObject.h"

#include <algorithm>

namespace drawdeck {

namespace {

// Bus values are longs, so records travel as addresses. This needs a long as wide as a pointer, as
// on 64-bit Linux. Only the address is passed: a record on the sender's stack is valid just until
// Send returns.
template <typename T>
long AsValue(T* pointer)
{
    return reinterpret_cast<long>(pointer);
}

// The reverse of AsValue, with no check of the type: the code alone says which record the value
// points to. A value of 0 becomes a null pointer, which the callers test for.
template <typename T>
T* FromValue(long value)
{
    return reinterpret_cast<T*>(value);
}

}  // namespace

QString CgDialogFolder(const QString& cgFilesPath)
{
    QString folder = cgFilesPath;
    // Trailing slashes go, but a lone "/" stays so that the root is not mistaken for an empty
    // path. "/data//" gives "/data/Cg", "/" gives "/Cg", and an empty path gives the relative
    // "Cg".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return QStringLiteral("Cg");
    return folder == QLatin1String("/") ? QStringLiteral("/Cg") : folder + QStringLiteral("/Cg");
}

// The first eight tests want the exact class, so an object of a derived class does not match them.
// The last two accept derived classes as well, and animation is asked before image, so an object
// that counts as both is 9. An object that matches nothing is 0.
Edit_Obj_type KindOfObject(const CCgObject& object)
{
    const CgRuntimeClass* cls = object.GetRuntimeClass();
    if (cls == FIGMORA_RUNTIME_CLASS(CCgStaticTextObject))
        return 1;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgTextObjectEx))
        return 2;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject))
        return 3;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject))
        return 5;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject))
        return 6;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgRectObject))
        return 10;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject))
        return 11;
    if (cls == FIGMORA_RUNTIME_CLASS(CCgFillRectObject))
        return 12;
    if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgAnimation)))
        return 9;
    if (object.IsKindOf(FIGMORA_RUNTIME_CLASS(CCgImage)))
        return 8;
    return 0;
}

TextDefaults DefaultsForNewText(Edit_Obj_type kind, unsigned int language, bool companyLineEmpty,
                                const IDrawdeckHost& host)
{
    TextDefaults out;
    switch (kind) {
    case 1: out.content = host.LoadText(kTextSingleLine); break;
    case 2: out.content = host.LoadText(kTextMultiLine); break;
    case 5:
    case 6:
        if (companyLineEmpty)
            out.content = host.LoadText(kTextCrawlRoll);
        break;
    default: break;
    }
    // The face is chosen apart from the content, so a kind without default content can still get
    // one. The clock is tested first and keeps its face in each language.
    if (kind == 3)
        out.face = QStringLiteral("Arial");
    else if (language == 2)
        out.face = QStringLiteral("微軟正黑體");
    else if (language == 3)
        out.face = QStringLiteral("Verdana");
    return out;
}

DrawdeckPresenter::DrawdeckPresenter(IDrawdeckHost& host, IDrawdeckDialogs& dialogs, IDrawdeckCanvas& canvas)
    : m_host(host), m_dialogs(dialogs), m_canvas(canvas)
{
}

DrawdeckPresenter::~DrawdeckPresenter() = default;

void DrawdeckPresenter::CreateModel(ICgEditView* view, std::shared_ptr<ICgTextMeasurer> measurer)
{
    if (m_model)
        return;
    int width = 720, height = 576;
    m_host.PageSize(width, height);
    m_model = std::make_unique<CCGEditManager>();
    m_model->Init(view, std::move(measurer), {kPageOriginX, kPageOriginY}, width, height);
    m_model->SetBeUseGDI(m_host.UseGdiMode());
    m_model->AddObserver(this);
    m_model->SetCompanyLine(m_host.CompanyLine());
}

// ---------------------------------------------------------------------------------------------
// The bus

int DrawdeckPresenter::DocProc(int code, long value)
{
    // The 0 returned here equals kEditCloseAllowed, so a closing question that comes before the
    // model exists does not hold up the close.
    if (!m_model)
        return 0;
    switch (code) {
    case DOC_EDIT_SCREEN_FORMAT: OnScreenFormat(); break;
    case DOC_EDIT_SET_TOOL: m_model->SetOperateType(Edit_Obj_type(value)); break;
    case DOC_EDIT_PREVIEW: TogglePreview(); break;
    case DOC_EDIT_SELECT_OBJECT:
        if (const auto* info = FromValue<const CgObjInfo>(value))
            m_model->SelectObject(info->globalId, info->kind);
        break;
    case DOC_EDIT_DELETE_OBJECT:
        if (const auto* info = FromValue<const CgObjInfo>(value))
            DeleteByRecord(*info);
        break;
    case DOC_EDIT_OPEN_FILE: {
        m_host.FocusFrame();
        const auto* path = FromValue<const char16_t>(value);
        // A null path becomes an empty string, which makes Open ask with its dialog. No length is
        // passed, so the text must end with a zero unit.
        Open(path ? QString::fromUtf16(path) : QString());
        break;
    }
    case DOC_EDIT_SAVE: Save(); break;
    case DOC_EDIT_SET_PROPERTY:
        if (const auto* command = FromValue<const ObjAttrCom_s>(value))
            m_model->UpdateObjAttribute(command);
        break;
    case DOC_EDIT_CLOSING: return Closing();
    case DOC_EDIT_NEW_FILE: NewFile(); break;
    case DOC_EDIT_DROP_FILE:
        if (const auto* drop = FromValue<const CgDropInfo>(value))
            Drop(*drop);
        break;
    case DOC_EDIT_INSERT_IMAGE:
        if (const auto* drop = FromValue<const CgDropInfo>(value)) {
            // The record's point goes to the model unconverted: it is already in document
            // coordinates, since Drop converts it before asking the host for the insertion.
            m_model->OnCreateImgObject({drop->x, drop->y}, DropPath(*drop));
            m_canvas.Repaint();
        }
        break;
    case DOC_EDIT_SAVE_AS: SaveAs(); break;
    default: break;  // 6253, 6259 and codes of other ranges
    }
    return 0;
}

void DrawdeckPresenter::OnScreenFormat()
{
    Send(DOC_PREVIEW_SCREEN_FORMAT, 0);
    int width = 720, height = 576;
    m_host.PageSize(width, height);
    m_model->OnScreenSizeChanged(width, height);
    m_canvas.Repaint();
    // As a double click at the view's corner: the focus, and any text editing ends.
    m_canvas.TakeFocus();
    // The point (0, 0) lies outside the page, whose corner is at (31, 31).
    m_model->OnLButtonDblClk(0, {0, 0});
}

// Only switching off changes m_previewing here. Switching on leaves it to OnPreviewUpdate, so if
// the model reports no object the flag stays false and the next toggle starts a preview again.
void DrawdeckPresenter::TogglePreview()
{
    if (m_previewing) {
        Send(DOC_PREVIEW_RESET, 0);
        m_previewing = false;
        return;
    }
    Send(DOC_PREVIEW_BEGIN, 0);
    Send(DOC_PREVIEW_RESET, 0);
    m_model->PreviewObject(this);
}

void DrawdeckPresenter::OnMenuCommand(int command)
{
    if (!m_model)
        return;
    switch (command) {
    case kMenuToTop: m_model->MoveTopSelectedObject(); break;
    case kMenuToBottom: m_model->MoveBottomSelectedObject(); break;
    case kMenuUp: m_model->MoveUpSelectedObject(); break;
    case kMenuDown: m_model->MoveDownSelectedObject(); break;
    case kMenuDelete: DeleteFirstSelected(); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion

CCgObject* DrawdeckPresenter::FindObject(std::uint32_t id, Edit_Obj_type kind) const
{
    // Id and kind must both match; an object with the right id but another kind is passed over.
    for (int i = 0; i < figmora::kObjectTypeCount; ++i)
        for (CCgObject* object : m_model->GetTypeEntry(i).objects)
            if (object->GetGlobalID() == id && KindOfObject(*object) == kind)
                return object;
    return nullptr;
}

void DrawdeckPresenter::DeleteFirstSelected()
{
    const auto& selection = m_model->GetSelection();
    if (selection.empty())
        return;
    // The kind has to be read before the deletion, while the object still exists; it then replaces
    // whatever kind the model put in the record.
    const Edit_Obj_type kind = KindOfObject(*selection.front());
    CgObjInfo info;
    if (m_model->DeleteFirstSelectedObject(info)) {
        info.kind = kind;
        Send(DOC_TREE_REMOVE_NODE, AsValue(&info));
    }
}

void DrawdeckPresenter::DeleteByRecord(const CgObjInfo& record)
{
    CCgObject* target = FindObject(record.globalId, record.kind);
    if (!target)
        return;
    // The model deletes its first selected object: select the named one alone without telling
    // the panels, delete it, then give back the selection the designer had.
    std::vector<std::pair<std::uint32_t, Edit_Obj_type>> kept;
    // Ids and kinds are noted instead of pointers, and the target is left out because it will be
    // gone when the selection is restored.
    for (CCgObject* object : m_model->GetSelection())
        if (object != target)
            kept.emplace_back(object->GetGlobalID(), KindOfObject(*object));
    // While this is set, the selection and deletion notifications stop in the handlers below, so
    // the tree gets just the one removal sent further down. It must be cleared before the early
    // return, or the panels would stay cut off.
    m_quiet = true;
    m_model->SelectObject(record.globalId, record.kind);
    CgObjInfo info;
    const int deleted = m_model->DeleteFirstSelectedObject(info);
    m_quiet = false;
    if (!deleted)
        return;
    info.kind = record.kind;
    Send(DOC_TREE_REMOVE_NODE, AsValue(&info));
    // Comes after m_quiet is cleared, so the panels hear of this selection, and after the tree was
    // told to remove the deleted node.
    if (!kept.empty())
        m_model->SelectObject(kept.front().first, kept.front().second);
}

// ---------------------------------------------------------------------------------------------
// The model's notifications

void DrawdeckPresenter::OnSelectObjChange(int* isNew, CommonAttrInfo* common, FontAttrInfo* font)
{
    if (m_quiet)
        return;
    Send(DOC_ATTR_SHOW_OBJECT, AsValue(common));
    Send(DOC_FONT_SHOW_OBJECT, AsValue(font));
    // Without common attributes the tree is sent 0 in place of a record. A non-zero isNew means
    // the object has no node yet, so one is added instead of selected.
    CgObjInfo* info = common ? common->info : nullptr;
    Send(isNew && *isNew ? DOC_TREE_ADD_NODE : DOC_TREE_SELECT_NODE, AsValue(info));
}

void DrawdeckPresenter::OnAllObjClear()
{
    if (!m_quiet)
        Send(DOC_TREE_CLEAR, 0);
}

void DrawdeckPresenter::OnObjAdd(CgObjInfo* info)
{
    if (!m_quiet)
        Send(DOC_TREE_ADD_NODE, AsValue(info));
}

void DrawdeckPresenter::OnSelectPageChange(CgPageInfo* /*page*/) {}

void DrawdeckPresenter::OnObjUpdate(CgObjInfo* info)
{
    if (!m_quiet)
        Send(DOC_TREE_UPDATE_NODE, AsValue(info));
}

void DrawdeckPresenter::OnObjDelete(CgObjInfo* info)
{
    if (!m_quiet)
        Send(DOC_TREE_REMOVE_NODE, AsValue(info));
}

// Fills the model's values in place. Content and face are independent, and a null target or a
// missing default leaves that value untouched.
void DrawdeckPresenter::OnTextObjContent(Edit_Obj_type kind, QString* content, char16_t* faceName)
{
    const TextDefaults defaults =
        DefaultsForNewText(kind, m_host.Language(), m_host.CompanyLine().isEmpty(), m_host);
    if (defaults.content && content)
        *content = *defaults.content;
    if (defaults.face && faceName) {
        // The face buffer of the font record: at most 31 units and the terminator.
        const int n = std::min<int>(31, int(defaults.face->size()));
        // A name of 40 units is cut to 31 with the terminator at index 31, so the buffer must hold
        // 32 units.
        for (int i = 0; i < n; ++i)
            faceName[i] = defaults.face->at(i).unicode();
        faceName[n] = 0;
    }
}

// Called back by the model after TogglePreview hands it this object. The first call marks the
// preview as running, so the next toggle resets it.
void DrawdeckPresenter::OnPreviewUpdate(CCgObject* object)
{
    Send(DOC_PREVIEW_UPDATE, AsValue(object));
    m_previewing = true;
}

}  // namespace drawdeck
