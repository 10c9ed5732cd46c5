/*
 * Turns caption objects into XML attributes and back again. On saving, PrepareSubstitutes turns
 * edited rows into file bytes held in the plan, and WriteObject writes one object by its exact
 * class, using SaveTimeCtrlInfo for the content list and WriteTextAttributes for the look of text.
 * On loading, LoadTypeAllObj checks the sizes, makes the object for a kind number and fills it
 * through Common, GetTextXmlValue and GetTimeCtrlInfo. Both directions share attribute names, odd
 * spellings included, and an origin that is subtracted on writing and added on reading. Problems
 * met in reading go to m_warnings, and loading goes on with a shortened value or without the
 * object.
 */
#include "CgProjectObjects.h"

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
#include "Figmora/CgCanvasLimits.h"
#include "Figmora/CgPackageNames.h"
#include "Figmora/FrameSequence.h"

#include <Gearbin/Gearbin.h>
#include <PlatformOs/Paths.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace figmora {

namespace {

// Folder name that stored picture paths begin with; the backslash after it is added where each
// path is built.
const QString kImg = QStringLiteral("img");

// The unsigned step keeps the low 32 bits and the signed step gives them their sign. Colour
// 0xFF000000 is 4278190080 as a wide integer and is written as -16777216; where long has 64 bits,
// leaving out the signed step would write the large positive number instead.
void SetInt(const IXMLDOMElementPtr& element, const char* name, std::int64_t value)
{
    // Values are 32-bit in the file: a colour with its top byte set is a negative number there.
    xmlSetAttLong(element, QString::fromLatin1(name), long(std::int32_t(std::uint32_t(value))));
}

// Counterpart of SetInt, with 0 as the fallback value. Callers that need a colour cast the result
// to unsigned, which turns -16777216 back into 0xFF000000.
std::int32_t GetInt(const IXMLDOMElementPtr& element, const char* name)
{
    return std::int32_t(xmlGetAttLong(element, QString::fromLatin1(name), 0));
}

QString GetText(const IXMLDOMElementPtr& element, const char* name)
{
    return xmlGetAtt(element, QString::fromLatin1(name));
}

// Compares the class descriptor itself, so an object of a derived class does not match its base
// here.
bool IsExactly(const CCgObject& object, const CgRuntimeClass* cls)
{
    return object.GetRuntimeClass() == cls;
}

// Crawl, roll and the roll screen count their items by passes; every other kind by live time.
bool CountsByRepeat(int typeIndex)
{
    // These are type indexes, not the kind numbers of the file: LoadTypeAllObj passes 3 for kind 5
    // and 4 for kind 6. Handing a kind number to this test would pick the wrong meaning for
    // lastOrRepeate.
    return typeIndex == 3 || typeIndex == 4 || typeIndex == 5;
}

QString LastBackslashName(const QString& text)
{
    return FileNameOfPath(text);
}

// Names a kind for the warning about sizes beyond the canvas. Kinds 8 and 9 have no name of their
// own because SizeBeyondCanvas lets them pass, so that warning is not raised for them.
const char* KindName(int kind)
{
    switch (kind) {
    case 1: return "single_text";
    case 2: return "multi_text";
    case 3: return "time_clock";
    case 5: return "textcrawl";
    case 6: return "textRoll";
    case 10: return "masic";
    case 11: return "fillellipse";
    case 12: return "fillRect";
    default: return "object";
    }
}

// The sizes an object element brings, against the largest canvas (CgCanvasLimits.h): a shape's
// size, a text's font, drag size, box and the lengths that widen its cells. Empty when all fit;
// else the reason, naming the attribute and its value. Checked before the object is made.
QString SizeBeyondCanvas(const IXMLDOMElementPtr& e, int kind)
{
    const auto attribute = [&](const char* name, std::int64_t value) {
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(name)).arg(value);
    };
    if (kind == 10 || kind == 11 || kind == 12) {
        const std::int64_t width = GetInt(e, "rect_width"), height = GetInt(e, "rect_height");
        if (Magnitude(width, INT32_MAX) > kMaxCanvasWidth || Magnitude(height, INT32_MAX) > kMaxCanvasHeight)
            return QStringLiteral("rect_width x rect_height %1 x %2").arg(width).arg(height);
        return {};
    }
    // Unknown kinds pass here too; LoadTypeAllObj drops them later in its default case.
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5 && kind != 6)
        return {};  // pictures bring their sizes in their files
    if (!FontHeightFits(GetInt(e, "fontheight")))
        return attribute("fontheight", GetInt(e, "fontheight"));
    const std::int64_t boxWidth = GetInt(e, "bkwidth"), boxHeight = GetInt(e, "bkheight");
    if (Magnitude(boxWidth, INT32_MAX) > kMaxCanvasWidth || Magnitude(boxHeight, INT32_MAX) > kMaxCanvasHeight)
        return QStringLiteral("bkwidth x bkheight %1 x %2").arg(boxWidth).arg(boxHeight);
    // The first length that does not fit ends the check, so the warning names one attribute even
    // when several are too large.
    for (const char* name : {"DragSize", "fontwidth", "edgewidth", "leftMargein", "topMargin", "charSpace", "lineSpace",
                             "leftpadding", "toppadding"}) {
        if (!LengthFits(GetInt(e, name)))
            return attribute(name, GetInt(e, name));
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

bool ProjectWriter::PrepareSubstitutes(const ObjectTypeArrayItem* perType, int count, QString& error)
{
    // Made on the first object that needs it and shared by the rest. The folder is deleted with
    // this pointer, on the error returns as well.
    std::unique_ptr<QTemporaryDir> scratch;
    for (int i = 0; i < count; ++i) {
        for (CCgObject* object : perType[i].objects) {
            // The exact class is tested because the cast below to CCgTextObjectEx relies on it.
            if (!object || !IsExactly(*object, FIGMORA_RUNTIME_CLASS(CCgTextObjectEx)))
                continue;
            const Obj_TimeControlItem* first = object->m_TimeControl.GetItem(0);
            if (!first || !first->fromFile)
                continue;
            QString rows;
            static_cast<CCgTextObjectEx*>(object)->OutputMutiLineString(rows);
            // Encoded as a content file is, through a temporary copy; the source stays untouched.
            if (!scratch) {
                scratch = std::make_unique<QTemporaryDir>();
                if (!scratch->isValid()) {
                    error = QStringLiteral("cannot make a temporary folder for the edited rows");
                    return false;
                }
            }
            const QString copy = scratch->filePath(QStringLiteral("rows.txt"));
            if (!CCgTextObject::SaveContentToFile(rows, copy)) {
                error = QStringLiteral("cannot write the edited rows of %1").arg(first->text);
                return false;
            }
            QFile file(copy);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("cannot read back the edited rows of %1").arg(first->text);
                return false;
            }
            // Stored under the object's address and item 0, the same pair SaveTimeCtrlInfo passes
            // to EntryNameFor, so the objects must stay where they are between the two steps.
            m_plan.SetSubstitute(object, 0, file.readAll());
            // Closed before removal because Windows does not delete a file that is still open. The
            // removal leaves the name rows.txt free for the next object.
            file.close();
            QFile::remove(copy);
        }
    }
    return true;
}

// The name the plan chose wins, as it is the one the packed entry goes by. Without one, the name
// is built from the folder and the file name: logo.png becomes img\logo.png.
QString ProjectWriter::PictureName(const CCgObject& object, int item, const QString& path) const
{
    if (QString planned = m_plan.EntryNameFor(&object, item); !planned.isEmpty())
        return planned;
    return kImg + u'\\' + LastBackslashName(path);
}

void ProjectWriter::WriteTextAttributes(const IXMLDOMElementPtr& e, const CCgTextObject& t)
{
    SetInt(e, "isvtrlTxt", t.m_bVertical);
    xmlSetAtt(e, QStringLiteral("fontname"), t.m_logFont.FaceName());
    SetInt(e, "fontheight", t.m_logFont.lfHeight);
    SetInt(e, "fontwidth", t.m_logFont.lfWidth);
    SetInt(e, "bItalic", t.m_logFont.lfItalic);
    SetInt(e, "bUnderline", t.m_logFont.lfUnderline);
    SetInt(e, "bStrikeOut", t.m_logFont.lfStrikeOut);
    SetInt(e, "textcolor", t.m_crTextColor);
    SetInt(e, "textalpha", t.m_nTextAlpha);
    SetInt(e, "edgecolor", t.m_crEdgeColor);
    SetInt(e, "edgealpha", t.m_nEdgeAlpha);
    SetInt(e, "edgewidth", t.m_nEdgeWidth);
    SetInt(e, "bkcolor", t.m_crBkColor);
    SetInt(e, "leftMargein", t.m_nLeftMargin);
    SetInt(e, "topMargin", t.m_nTopMargin);
    SetInt(e, "aligntype", t.m_nAlignType);
    SetInt(e, "charSpace", t.m_nCharSpace);
    SetInt(e, "lineSpace", t.m_nLineSpace);
    SetInt(e, "leftpadding", t.m_nLeftPadding);
    SetInt(e, "toppadding", t.m_nTopPadding);
    // Without a box the four attributes are left out. GetTextXmlValue then reads 0 for the width
    // and height and takes its branch for a text with no saved box.
    if (const CCgObject* box = t.m_pBkObj) {
        // Positions are stored relative to the origin: a start of 350 with an origin of 100 is
        // written as 250, and the reader adds the 100 back. Widening before the subtraction keeps
        // it from overflowing 32 bits.
        SetInt(e, "bkstartX", std::int64_t(box->m_nStartX) - m_origin.x);
        SetInt(e, "bkStartY", std::int64_t(box->m_nStartY) - m_origin.y);
        SetInt(e, "bkwidth", box->m_nWidth);
        SetInt(e, "bkheight", box->m_nHeight);
    }
}

// Writes the content list that GetTimeCtrlInfo reads. The reader takes the first child element
// without looking at its name, so no other child may be added to the element before this one. The
// type index must match the object's class, because index 1 leads to an unchecked cast to
// CCgTextObjectEx.
void ProjectWriter::SaveTimeCtrlInfo(const IXMLDOMElementPtr& element, CCgObject& object, int typeIndex)
{
    IXMLDOMElementPtr list = xmlAppendElement(element, QStringLiteral("objTimeCtrl"));
    const auto& items = object.m_TimeControl.Items();
    SetInt(list, "repeatetime", object.m_nRepeat);
    // Must equal the number of ctrlcontent elements below: the reader ignores items past the count
    // and warns when there are fewer.
    SetInt(list, "ctrlcontentnum", std::int64_t(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        const Obj_TimeControlItem& item = items[std::size_t(i)];
        IXMLDOMElementPtr content = xmlAppendElement(list, QStringLiteral("ctrlcontent"));
        SetInt(content, "fromfile", item.fromFile);
        SetInt(content, "timegap", item.interval);
        QString text = item.text;
        // Pictures and animations go first because their text is a path whatever fromFile says;
        // the reader makes the same choice with its picture flag.
        if (typeIndex == 6 || typeIndex == 7) {
            text = PictureName(object, i, item.text);
        } else if (item.fromFile) {
            const QString planned = m_plan.EntryNameFor(&object, i);
            text = planned.isEmpty() ? QStringLiteral("TEXT\\") + LastBackslashName(item.text) : planned;
        } else if (typeIndex == 1 && i == 0) {
            // The first inline item takes the rows as the object holds them now, not item.text, so
            // edits made since loading are saved.
            static_cast<CCgTextObjectEx&>(object).OutputMutiLineString(text);
        }
        // Cut at the same length the reader allows, so a saved item does not raise the reader's
        // warning about long content.
        xmlSetAtt(content, QStringLiteral("content"), text.left(kMaxContentChars));
        // One attribute carries either of two values, chosen by type index. The reader must choose
        // by the same test, or a pass count of 3 would come back as a live time of 3.
        SetInt(content, "lastOrRepeate", CountsByRepeat(typeIndex) ? item.playCount : item.liveTime);
    }
}

// Writes position and visibility for any object, then the attributes of its exact class. An object
// of a class not tested below gets just those three, with no global ID, layer or content list.
void ProjectWriter::WriteObject(const IXMLDOMElementPtr& e, int typeIndex, CCgObject& object, int layerIndex)
{
    SetInt(e, "posx", std::int64_t(object.m_nStartX) - m_origin.x);
    SetInt(e, "posy", std::int64_t(object.m_nStartY) - m_origin.y);
    SetInt(e, "visible", object.m_bVisible ? 1 : 0);

    // One object writes one kind: its exact class (an animation is also a kind of picture).
    const CgRuntimeClass* cls = object.GetRuntimeClass();
    auto common = [&] {
        SetInt(e, "globalID", object.GetGlobalID());
        SetInt(e, "layerIndex", layerIndex);
    };
    if (cls == FIGMORA_RUNTIME_CLASS(CCgStaticTextObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextObjectEx)
        || cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject)
        || cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject)) {
        auto& text = static_cast<CCgTextObject&>(object);
        SaveTimeCtrlInfo(e, object, typeIndex);
        WriteTextAttributes(e, text);
        xmlSetAtt(e, QStringLiteral("content"), text.GetWord().left(kMaxContentChars));
        common();
        if (cls == FIGMORA_RUNTIME_CLASS(CCgTimeObject)) {
            const auto& clock = static_cast<const CCgTimeObject&>(object);
            SetInt(e, "timefomat", clock.m_nTimeFormat);
            SetInt(e, "ShowFomat", clock.m_nShowMode);
        } else if (cls == FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject) || cls == FIGMORA_RUNTIME_CLASS(CCgTextRollObject)) {
            const auto& fly = static_cast<const CCgFlyTextObject&>(object);
            SetInt(e, "fly_dierction", fly.m_bForward);
            SetInt(e, "fly_speed", fly.m_nSpeed);
        }
        // Written here and not in WriteTextAttributes, though GetTextXmlValue reads it along with
        // the other text attributes.
        SetInt(e, "DragSize", text.m_nDragSize);
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgImage) || cls == FIGMORA_RUNTIME_CLASS(CCgAnimation)) {
        SaveTimeCtrlInfo(e, object, typeIndex);
        common();
        const auto& picture = static_cast<const CCgImage&>(object);
        QString name;
        if (cls == FIGMORA_RUNTIME_CLASS(CCgAnimation)) {
            // An animation is only looked up in the plan, while a single picture is added to it by
            // the AddFile call below. An animation's entry must therefore be planned before this
            // runs, or the fallback name is written.
            name = m_plan.EntryNameFor(&object, 0);
            if (name.isEmpty())
                name = kImg + QStringLiteral("\\Animation1\\")
                     + LastBackslashName(static_cast<const CCgAnimation&>(object).GetFirstFile());
        } else {
            name = m_plan.AddFile(kImg, picture.GetImageFile());
            if (name.isEmpty())
                name = kImg + u'\\' + LastBackslashName(picture.GetImageFile());
        }
        xmlSetAtt(e, QStringLiteral("filename"), name);
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgRectObject)) {
        SaveTimeCtrlInfo(e, object, typeIndex);
        common();
        const auto& rect = static_cast<const CCgRectObject&>(object);
        SetInt(e, "rect_width", rect.m_nWidth);
        SetInt(e, "rect_height", rect.m_nHeight);
        SetInt(e, "boderWidth", rect.m_nBorderWidth);
        SetInt(e, "particlesize", rect.m_nParticleSize);
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgFillRectObject)) {
        SaveTimeCtrlInfo(e, object, typeIndex);
        common();
        const auto& fill = static_cast<const CCgFillRectObject&>(object);
        SetInt(e, "rect_width", fill.m_nWidth);
        SetInt(e, "rect_height", fill.m_nHeight);
        SetInt(e, "boderWidth", fill.m_nBorderWidth);
        SetInt(e, "fillcolor", fill.m_clrFill);
    } else if (cls == FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject)) {
        SaveTimeCtrlInfo(e, object, typeIndex);
        common();
        const auto& ellipse = static_cast<const CCgFillEllipseObject&>(object);
        SetInt(e, "rect_width", ellipse.m_nWidth);
        SetInt(e, "rect_height", ellipse.m_nHeight);
        SetInt(e, "boderWidth", ellipse.m_nBorderWidth);
        SetInt(e, "fillcolor", ellipse.m_clrFill);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

QString ProjectReader::ResolveStored(const QString& stored, const char* what)
{
    const std::optional<QString> native = platform::StoredPathToNative(stored);
    // The colon test looks at the stored text because a form such as C:name carries a drive
    // without being an absolute path on Windows.
    if (!native || platform::IsAbsolutePath(*native) || native->isEmpty() || stored.contains(u':')) {
        m_warnings.push_back(QStringLiteral("%1 \"%2\" refused: it must lie inside the package's folder")
                                 .arg(QString::fromLatin1(what), stored.left(200)));
        return {};
    }
    // The two parts are joined as they are, so m_folder has to bring its own trailing separator.
    return m_folder + *native;
}

// Sets what all kinds share. It runs before the steps that depend on it: the picture cases pass
// the start position set here on to Init.
void ProjectReader::Common(const IXMLDOMElementPtr& element, CCgObject& object)
{
    object.SetHDC(m_dc);
    object.m_nStartX = GetInt(element, "posx") + m_origin.x;
    object.m_nStartY = GetInt(element, "posy") + m_origin.y;
    object.SetMaxPageSize(m_pageWidth, m_pageHeight);
    object.m_bVisible = GetInt(element, "visible");
    object.m_bLocked = 0;
}

void ProjectReader::GetTextXmlValue(const IXMLDOMElementPtr& e, CCgTextObject& t)
{
    t.m_logFont = LOGFONTW{};
    const QString face = GetText(e, "fontname");
    // One unit of the face name array is kept for the closing zero. This test only reports; the
    // full name still goes to SetFaceName.
    if (face.size() > int(LOGFONTW::kFaceNameUnits) - 1)
        m_warnings.push_back(QStringLiteral("face name \"%1\" cut to %2 characters")
                                 .arg(face.left(100)).arg(LOGFONTW::kFaceNameUnits - 1));
    t.m_logFont.SetFaceName(face);
    t.m_logFont.lfHeight = GetInt(e, "fontheight");
    t.m_logFont.lfWidth = GetInt(e, "fontwidth");
    // Compared with 0 before narrowing, since a plain cast would turn a value of 256 into 0 and
    // lose the flag.
    t.m_logFont.lfItalic = std::uint8_t(GetInt(e, "bItalic") != 0);
    t.m_logFont.lfUnderline = std::uint8_t(GetInt(e, "bUnderline") != 0);
    t.m_logFont.lfStrikeOut = std::uint8_t(GetInt(e, "bStrikeOut") != 0);
    t.m_bVertical = GetInt(e, "isvtrlTxt");
    t.m_crTextColor = std::uint32_t(GetInt(e, "textcolor"));
    t.m_nTextAlpha = GetInt(e, "textalpha");
    t.m_crEdgeColor = std::uint32_t(GetInt(e, "edgecolor"));
    t.m_nEdgeAlpha = GetInt(e, "edgealpha");
    t.m_nEdgeWidth = GetInt(e, "edgewidth");
    t.m_crBkColor = std::uint32_t(GetInt(e, "bkcolor"));
    t.m_nLeftMargin = GetInt(e, "leftMargein");
    t.m_nTopMargin = GetInt(e, "topMargin");
    t.m_nAlignType = std::uint32_t(GetInt(e, "aligntype"));
    t.m_nCharSpace = GetInt(e, "charSpace");
    t.m_nLineSpace = GetInt(e, "lineSpace");
    t.m_nDragSize = GetInt(e, "DragSize");
    t.m_nLeftPadding = GetInt(e, "leftpadding");
    t.m_nTopPadding = GetInt(e, "toppadding");
    const int boxWidth = GetInt(e, "bkwidth"), boxHeight = GetInt(e, "bkheight");
    // Both sizes must be non-zero. A box of 400 x 0 counts as not saved and is made anew from the
    // text's own size.
    if (boxWidth != 0 && boxHeight != 0) {
        const CPoint at{GetInt(e, "bkstartX") + m_origin.x, GetInt(e, "bkStartY") + m_origin.y};
        if (t.CreateBkObj(at, m_pageWidth, m_pageHeight, boxWidth, boxHeight, 1) && t.m_pBkObj) {
            // The box comes back where and as large as it was saved: making it adds the paddings
            // around the size given, which would grow it with every save and open.
            CCgObject& box = *t.m_pBkObj;
            box.m_nStartX = at.x;
            box.m_nStartY = at.y;
            box.m_nWidth = boxWidth;
            box.m_nHeight = boxHeight;
            box.UpdateWHMutiple();
        }
        t.SetFont(t.m_logFont);
    } else {
        // Clears the top byte and keeps the colour: 0xFF203040 becomes 0x00203040.
        t.m_crBkColor &= 0x00FFFFFFu;  // no box saved: a transparent one
        t.SetFont(t.m_logFont);
        // The width and height are read after SetFont has run; moving this call above it would
        // pass on the sizes from before the font was set.
        t.CreateBkObj({t.m_nLeftMargin, t.m_nTopMargin}, m_pageWidth, m_pageHeight, t.m_nWidth, t.m_nHeight, 1);
    }
}

// Replaces the object's content list with the saved one. With no list, a count of 0 or less, or no
// items, it returns early and leaves the object's own list and m_nRepeat as they were.
void ProjectReader::GetTimeCtrlInfo(const IXMLDOMElementPtr& element, CCgObject& object, int typeIndex)
{
    IXMLDOMElementPtr list = xmlGetFirstChildElement(element);
    if (!list)
        return;
    int wanted = std::max(0, int(GetInt(list, "ctrlcontentnum")));
    if (wanted == 0)
        return;
    // A crafted count must not allocate: the list holds no more items than elements stand for.
    int children = 0;
    // Counting stops at the wanted number, so the result is the smaller of the two. A count of
    // 1000 over 3 elements gives 3 and a warning; a count of 2 over 5 elements gives 2, and the
    // rest are ignored without one.
    for (IXMLDOMElementPtr child = xmlGetFirstChildElement(list); child && children < wanted;
         child = xmlGetNextElement(child))
        ++children;
    if (children < wanted) {
        m_warnings.push_back(QStringLiteral("content list count %1 cut to its %2 items").arg(wanted).arg(children));
        wanted = children;
        if (wanted == 0)
            return;
    }
    object.m_nRepeat = GetInt(list, "repeatetime");
    const bool picture = typeIndex == 6 || typeIndex == 7;
    Obj_TimeControl items;
    IXMLDOMElementPtr child = xmlGetFirstChildElement(list);
    for (int i = 0; i < wanted && child; ++i, child = xmlGetNextElement(child)) {
        Obj_TimeControlItem item;
        item.fromFile = GetInt(child, "fromfile");
        item.interval = GetInt(child, "timegap");
        // Starting values for the field that lastOrRepeate does not supply: a crawl item keeps a
        // live time of -1, and a timed item keeps a play count of 1.
        item.liveTime = -1;
        item.playCount = 1;
        item.reserved = 1;
        const std::int32_t last = GetInt(child, "lastOrRepeate");
        if (CountsByRepeat(typeIndex))
            item.playCount = last;
        else
            item.liveTime = last;
        QString text = GetText(child, "content");
        if (text.size() > kMaxContentChars) {
            m_warnings.push_back(QStringLiteral("content of %1 characters cut to %2").arg(text.size()).arg(kMaxContentChars));
            text.truncate(kMaxContentChars);
        }
        // A refused path leaves the text empty, but the item is still added, so later items keep
        // their positions in the list.
        if (picture || item.fromFile)
            text = ResolveStored(text, "content file");
        item.text = text;
        items.AddItem(item);
    }
    object.m_TimeControl = items;
}

// Makes the object for one element and hands its ownership to the caller; null means it was left
// out. The kind numbers of the file map to type indexes as 1 to 0, 2 to 1, 3 to 2, 5 to 3, 6 to 4,
// 8 to 6, 9 to 7, 10 to 11, 11 to 9 and 12 to 10. The writer must be given the same index, or the
// content list is read differently from how it was written.
std::unique_ptr<CCgObject> ProjectReader::LoadTypeAllObj(const IXMLDOMElementPtr& e, int kind, int& layer)
{
    // Set before any refusal, so the caller gets the layer even when the result is null.
    layer = GetInt(e, "layerIndex");
    const std::uint32_t id = std::uint32_t(GetInt(e, "globalID"));
    if (const QString beyond = SizeBeyondCanvas(e, kind); !beyond.isEmpty()) {
        m_warnings.push_back(QStringLiteral("%1 %2 left out: its %3 is beyond the largest canvas %4 x %5")
                                 .arg(QString::fromLatin1(KindName(kind))).arg(id).arg(beyond)
                                 .arg(kMaxCanvasWidth).arg(kMaxCanvasHeight));
        return nullptr;
    }
    std::unique_ptr<CCgObject> result;
    switch (kind) {
    case 1: {
        auto text = std::make_unique<CCgStaticTextObject>(ReadOrderWords, 0);
        Common(e, *text);
        // The word goes in before GetTextXmlValue, so the font and the box are set up with the
        // text already in place.
        text->SetWord(GetText(e, "content").left(kMaxContentChars));
        GetTextXmlValue(e, *text);
        GetTimeCtrlInfo(e, *text, 0);
        result = std::move(text);
        break;
    }
    case 2: {
        auto text = std::make_unique<CCgTextObjectEx>(ReadOrderWords, 0);
        Common(e, *text);
        GetTextXmlValue(e, *text);
        GetTimeCtrlInfo(e, *text, 1);
        // The rows come from the first item, so the list must be read before this. For a file
        // item, first->text is already the resolved path, or empty if it was refused.
        if (const Obj_TimeControlItem* first = text->m_TimeControl.GetItem(0))
            text->initMutiline(first->text, first->fromFile);
        // Comes last because it needs both the rows and the drag size read by GetTextXmlValue.
        text->CalSize(text->m_nDragSize);
        result = std::move(text);
        break;
    }
    case 3: {
        auto clock = std::make_unique<CCgTimeObject>();
        Common(e, *clock);
        bool number = false;
        // Read as text so that anything but a plain decimal number becomes format 0; "0x10", for
        // one, fails in base 10.
        const int format = GetText(e, "timefomat").toInt(&number, 10);
        clock->SetTimeFormat(number ? format : 0);
        GetTextXmlValue(e, *clock);
        GetTimeCtrlInfo(e, *clock, 2);
        clock->m_nShowMode = GetInt(e, "ShowFomat");
        result = std::move(clock);
        break;
    }
    case 5:
    case 6: {
        const int forward = GetInt(e, "fly_dierction");
        std::unique_ptr<CCgFlyTextObject> fly;
        if (kind == 5)
            fly = std::make_unique<CCgTextCrawlObject>(QString(), forward, ReadOrderWords, 0);
        else
            fly = std::make_unique<CCgTextRollObject>(QString(), forward, ReadOrderWords, 0);
        Common(e, *fly);
        fly->SetWord(GetText(e, "content").left(kMaxContentChars));
        GetTextXmlValue(e, *fly);
        fly->m_bForward = forward;
        fly->m_nSpeed = GetInt(e, "fly_speed");
        if (kind == 6)
            fly->SetFont(fly->m_logFont);
        GetTimeCtrlInfo(e, *fly, kind == 5 ? 3 : 4);
        result = std::move(fly);
        break;
    }
    case 8:
    case 9: {
        const QString path = ResolveStored(GetText(e, "filename"), "picture");
        if (path.isEmpty())
            return nullptr;
        // A folder of that name fails this test too. For an animation the path is that of its
        // first file, and only that one is looked for here.
        if (!QFileInfo(path).isFile()) {
            m_warnings.push_back(QStringLiteral("picture %1 is not in the package; object left out").arg(path));
            return nullptr;
        }
        // The size comes from the picture's header; a picture the readers refuse (damaged, or
        // far larger than the page) is left out before anything is decoded, and the one that
        // stays is decoded once, by LoadFile.
        const auto refused = [&] {
            m_warnings.push_back(QStringLiteral("picture %1 cannot be shown (damaged, or far larger than the page); "
                                                "object left out").arg(path));
            return nullptr;
        };
        long width = 0, height = 0;
        if (kind == 8) {
            auto picture = std::make_unique<CCgImage>();
            Common(e, *picture);
            if (!picture->GetMetrics(width, height, path))
                return refused();
            picture->Init(m_dc, picture->m_nStartX, picture->m_nStartY, path);
            // Common has already set this, but Init runs in between; setting it again makes the
            // saved value the one that holds.
            picture->m_bVisible = GetInt(e, "visible");
            picture->LoadFile(path);
            GetTimeCtrlInfo(e, *picture, 6);
            result = std::move(picture);
        } else {
            auto animation = std::make_unique<CCgAnimation>();
            Common(e, *animation);
            if (!animation->GetMetrics(width, height, path))
                return refused();
            animation->SetFirstFileName(path);
            animation->Init(m_dc, animation->m_nStartX, animation->m_nStartY, path, nullptr);
            animation->LoadFile(path);
            animation->m_bVisible = GetInt(e, "visible");
            // Read after Init and LoadFile, so a saved list replaces any list the object holds by
            // then.
            GetTimeCtrlInfo(e, *animation, 7);
            result = std::move(animation);
        }
        break;
    }
    case 10: {
        auto rect = std::make_unique<CCgRectObject>();
        Common(e, *rect);
        rect->SetWidth(GetInt(e, "rect_width"));
        rect->SetHeight(GetInt(e, "rect_height"));
        rect->UpdateWHMutiple();
        rect->m_nBorderWidth = GetInt(e, "boderWidth");
        rect->m_nParticleSize = GetInt(e, "particlesize");
        GetTimeCtrlInfo(e, *rect, 11);
        result = std::move(rect);
        break;
    }
    case 11:
    case 12: {
        std::unique_ptr<CCgObject> shape;
        if (kind == 12) {
            auto fill = std::make_unique<CCgFillRectObject>();
            // Border and colour are set while the pointer still has the concrete type; the steps
            // after the branch work through CCgObject for both shapes.
            fill->m_nBorderWidth = GetInt(e, "boderWidth");
            fill->m_clrFill = std::uint32_t(GetInt(e, "fillcolor"));
            shape = std::move(fill);
        } else {
            auto ellipse = std::make_unique<CCgFillEllipseObject>();
            ellipse->m_nBorderWidth = GetInt(e, "boderWidth");
            ellipse->m_clrFill = std::uint32_t(GetInt(e, "fillcolor"));
            shape = std::move(ellipse);
        }
        Common(e, *shape);
        shape->SetWidth(GetInt(e, "rect_width"));
        shape->SetHeight(GetInt(e, "rect_height"));
        shape->UpdateWHMutiple();
        GetTimeCtrlInfo(e, *shape, kind == 12 ? 10 : 9);
        result = std::move(shape);
        break;
    }
    default:
        // A kind with no case, such as 4 or 7, is dropped without a warning, unlike the refusals
        // above.
        return nullptr;
    }
    // Each case that reaches this point has set result, so it is not null here.
    result->SetGlobalID(id);
    return result;
}

}  // namespace figmora
