// The project document: the type tables, the layered list, saving and opening. The elements of one
// object are written and read in CgProjectObjects.cpp.
#include "Figmora/CgFileOper.h"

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
#include "Figmora/CgPackage.h"
#include "Figmora/CgPackageFormat.h"
#include "Figmora/CgPackageNames.h"

#include <Gearbin/Gearbin.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>

namespace {

// One table serves three lookups: index to name when writing a list, name to kind when reading
// one, and kind back to index when a read object is filed. A change to a row therefore affects
// both saving and opening.
struct TypeRow {
    const char* name;
    // A row with kind 0 can still be written by name but is skipped on reading: "rollScreen" gives
    // 0, the same answer as an unknown name.
    int kind;  // Edit_Obj_type; 0 none
};

// Type index -> type string and the editor kind the string reads as.
constexpr TypeRow kTypeRows[figmora::kObjectTypeCount] = {
    {"single_text", 1}, {"multi_text", 2}, {"time_clock", 3}, {"textcrawl", 5}, {"textRoll", 6},
    {"rollScreen", 0},  {"img", 8},        {"gif", 9},        {"", 0},          {"fillellipse", 11},
    {"fillRect", 12},   {"masic", 10},     {nullptr, 0},
};

bool SaveWithGearbin(const IXMLDOMDocumentPtr& document, const QString& path)
{
    return xmlSaveDoc(document, path) != 0;
}

// Attributes are set in the order of the initializer list, and the new element is returned so that
// calls can nest: pagelist, then page, then cgobj, then object.
IXMLDOMElementPtr Append(const IXMLDOMElementPtr& parent, const char* tag,
                         std::initializer_list<std::pair<const char*, QString>> attributes = {})
{
    IXMLDOMElementPtr element = xmlAppendElement(parent, QString::fromLatin1(tag));
    for (const auto& [name, value] : attributes)
        xmlSetAtt(element, QString::fromLatin1(name), value);
    return element;
}

}  // namespace

CgFileOper::CgFileOper() : m_saveXml(&SaveWithGearbin)
{
    for (int i = 0; i < figmora::kObjectTypeCount; ++i)
        m_types[std::size_t(i)].type = i;
}

CgFileOper::~CgFileOper()
{
    // The objects belong to the caller (saving) or were handed over (opening).
    m_layers.clear();
    for (auto& entry : m_types)
        entry.objects.clear();
}

// The size does two jobs in LoadProject: it sets the page's pixel allowance and goes to the object
// reader. It must therefore be set before loading. The editor overload does so itself; the
// renderer overload uses whatever was set last, or 1920x1080.
void CgFileOper::SetMaxPageSize(int width, int height)
{
    m_nPageWidth = width;
    m_nPageHeight = height;
}

// Only for objects this document owns, as while a page is loading. After a save the lists still
// hold the caller's pointers, and a call then would delete the caller's page.
void CgFileOper::ReleaseObjList()
{
    for (auto& entry : m_types) {
        for (CCgObject* object : entry.objects) {
            if (object)
                object->Uninit();
            delete object;
        }
        entry.objects.clear();
    }
}

bool CgFileOper::CGFileCheck(const QString& path)
{
    // The folder part is dropped first, so a dot in a folder name does not count. "a.b/news.CG"
    // passes, while "news.cg.bak" fails because only the text from the last dot is compared.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && name.mid(dot).toLower() == QLatin1String(".cg");
}

void CgFileOper::Warn(const QString& text)
{
    m_warnings.push_back(text);
}

// ---------------------------------------------------------------------------------------------
// Type tables

QString CgFileOper::ObjIDToTypeString(int typeIndex)
{
    // Row 12 has a null name, so the limit is 11 and not the table size. Index 8 is inside the
    // range but its name is empty too.
    if (typeIndex < 0 || typeIndex > 11)
        return {};
    return QString::fromLatin1(kTypeRows[typeIndex].name);
}

int CgFileOper::ConvertStringToType(const QString& type)
{
    if (type.isEmpty())
        return 0;
    // An alias for reading only: "Rect" becomes kind 10, which is filed under index 11, so the
    // next save writes that list as "masic".
    if (type == QLatin1String("Rect"))
        return 10;
    // The comparison is case-sensitive, and the null test covers the last row, which has no name.
    for (const TypeRow& row : kTypeRows)
        if (row.name && type == QLatin1String(row.name))
            return row.kind;
    return 0;
}

int CgFileOper::TypeIndexOfKind(int kind)
{
    // Kind and index are different numbers: kind 8 ("img") is index 6, kind 10 ("masic") is index
    // 11. Rows of kind 0 are passed over, so kind 0 gives -1 instead of the first row without a
    // kind.
    for (int i = 0; i < figmora::kObjectTypeCount; ++i)
        if (kTypeRows[i].kind != 0 && kTypeRows[i].kind == kind)
            return i;
    return -1;
}

int CgFileOper::GetObjectID(const CCgObject* object)
{
    if (!object)
        return -1;
    // In this order: an animation is also a picture, the box behind a text also a filled rectangle.
    const std::pair<const CgRuntimeClass*, int> order[] = {
        {FIGMORA_RUNTIME_CLASS(CCgStaticTextObject), 0}, {FIGMORA_RUNTIME_CLASS(CCgTextObjectEx), 1},
        {FIGMORA_RUNTIME_CLASS(CCgTimeObject), 2},       {FIGMORA_RUNTIME_CLASS(CCgTextCrawlObject), 3},
        {FIGMORA_RUNTIME_CLASS(CCgTextRollObject), 4},   {FIGMORA_RUNTIME_CLASS(CCgAnimation), 7},
        {FIGMORA_RUNTIME_CLASS(CCgImage), 6},            {FIGMORA_RUNTIME_CLASS(CCgRectObject), 11},
        {FIGMORA_RUNTIME_CLASS(CCgFillRectObject), 10},  {FIGMORA_RUNTIME_CLASS(CCgFillEllipseObject), 9},
    };
    // The first match wins, so a class that derives from another in the table has to stand before
    // its base. The result is a type index, not an editor kind.
    for (const auto& [cls, index] : order)
        if (object->IsKindOf(cls))
            return index;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Layers

int CgFileOper::GetObjectLayerIndex(int typeIndex, const CCgObject* object) const
{
    if (!object || m_layers.empty())
        return -1;
    int position = 0;
    // Type and global id must both match; an id alone does not identify an entry.
    for (const LayeredItem& item : m_layers) {
        if (item.type == typeIndex && item.globalId == object->GetGlobalID())
            return position;
        ++position;
    }
    // An object without an entry shares the position of the top entry: with three entries it gets
    // 2. SortObjlistByLayer treats that case differently and puts such an object above all
    // entries.
    return int(m_layers.size()) - 1;
}

void CgFileOper::SetObjectLayerIndex(const LayeredItem& item)
{
    // LoadProject starts each layer at -1, so an object whose layer the reader leaves unset gets
    // no entry. The object itself is kept, and the renderer's sort puts it on top.
    if (item.layer < 0)
        return;
    // Inserting before the first greater layer keeps the list ascending and equal layers in
    // reading order. With layers 0, 2, 2, 5, a new 2 goes between the second 2 and the 5.
    auto it = std::find_if(m_layers.begin(), m_layers.end(), [&](const LayeredItem& other) { return other.layer > item.layer; });
    m_layers.insert(it, item);
}

void CgFileOper::SortObjlistByLayer(std::vector<std::unique_ptr<CCgObject>>& objects) const
{
    // The position of each object's entry; objects without one keep their read order on top, so
    // nothing is dropped or doubled whatever the list says.
    auto positionOf = [this](const CCgObject* object) {
        // The type comes from the object's class here, while LoadProject filed the entry under the
        // type of its list. Both must give the same index, or the entry is not found.
        const int type = GetObjectID(object);
        int position = 0;
        for (const LayeredItem& item : m_layers) {
            if (item.type == type && item.globalId == object->GetGlobalID())
                return position;
            ++position;
        }
        return INT_MAX;
    };
    // Keys are worked out once, before sorting, because each lookup walks the whole layered list.
    // Objects move into the pairs and back, so ownership is never shared.
    std::vector<std::pair<int, std::unique_ptr<CCgObject>>> keyed;
    keyed.reserve(objects.size());
    for (auto& object : objects) {
        const int key = object ? positionOf(object.get()) : INT_MAX;
        keyed.emplace_back(key, std::move(object));
    }
    // The sort must be stable because all objects without an entry share the key INT_MAX. With
    // entries A, B and reading order B, X, A the keys are 1, INT_MAX, 0 and the result is A, B, X.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    objects.clear();
    for (auto& [key, object] : keyed)
        objects.push_back(std::move(object));
}

// ---------------------------------------------------------------------------------------------
// Saving

bool CgFileOper::SaveCgFile(const QString& packagePath, const ObjectTypeArrayItem* perType, const LayeredList* layers,
                            CPoint origin, int count)
{
    m_lastError.clear();
    m_warnings.clear();
    if (!perType || !layers) {
        m_lastError = QStringLiteral("no page to save");
        return false;
    }
    IXMLDOMDocumentPtr document = xmlCreateDoc(QStringLiteral("cgprj"));
    IXMLDOMElementPtr root = xmlGetDocElement(document);
    if (!document || !root) {
        m_lastError = QStringLiteral("cannot make the project document");
        return false;
    }
    // The smaller of count and 13 bounds the walk. Objects are filed by the entry's own type and
    // not by its position in perType, so the caller's array may be in another order.
    for (int i = 0; i < std::min(count, figmora::kObjectTypeCount); ++i) {
        const ObjectTypeArrayItem& entry = perType[i];
        if (entry.objects.empty() || entry.type < 0 || entry.type >= figmora::kObjectTypeCount)
            continue;
        auto& mine = m_types[std::size_t(entry.type)];
        // Only pointers are copied, so the objects stay the caller's and must outlive the save.
        // The lists are appended to, which is why one document serves one save.
        mine.objects.insert(mine.objects.end(), entry.objects.begin(), entry.objects.end());
        mine.type = entry.type;
    }
    m_layers = *layers;

    // Only "/" separates folders here, so a bare "news.cg" is refused.
    const qsizetype slash = packagePath.lastIndexOf(u'/');
    if (slash < 0) {
        m_lastError = QStringLiteral("the package path names no folder");
        return false;
    }
    m_origin = origin;
    m_strSaveFolder = packagePath.left(slash + 1);
    const qsizetype dot = packagePath.lastIndexOf(u'.');
    // A dot at or before the last slash belongs to a folder: "/a.b/news" has no extension and is
    // refused.
    if (dot <= slash) {
        m_lastError = QStringLiteral("the package path has no extension");
        return false;
    }
    // The project is written as a temporary of our own, named as its record in the package
    // ("news.cg" holds "news.xml"): a "news.xml" beside the package may be the user's own file,
    // which a save must neither overwrite nor delete. The folder goes with this object.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/Figmora-project-XXXXXX"));
    if (!scratch.isValid()) {
        m_lastError = QStringLiteral("cannot make a temporary folder for the project: %1").arg(scratch.errorString());
        return false;
    }
    // For "/tmp/news.cg" the slash is at 4 and the dot at 9, so four characters from position 5
    // give "news", and the project is named "news.xml".
    const QString projectPath = scratch.filePath(packagePath.mid(slash + 1, dot - slash - 1) + QStringLiteral(".xml"));

    // The package's entry names are planned first, so the XML names what the package holds.
    figmora::CgPackageNames plan;
    if (plan.AddProject(projectPath).isEmpty()) {
        m_lastError = QStringLiteral("the project name does not fit a package record");
        return false;
    }
    figmora::ProjectWriter writer(plan, m_layers, origin);
    // This step can fail, and it receives m_lastError to explain why, so no message is set here.
    // It runs before AddPerType adds the objects' files to the plan.
    if (!writer.PrepareSubstitutes(m_types.data(), figmora::kObjectTypeCount, m_lastError))
        return false;
    plan.AddPerType(m_types.data(), figmora::kObjectTypeCount);

    // These header values are constants, not facts about this page: the resolution stays 1920x1080
    // and objlist_number stays 2 whatever is saved. The odd spellings belong to the file format.
    // LoadProject looks up only pagelist.
    Append(root, "version", {{"value", QStringLiteral("1.0.0.0")}});
    Append(root, "fileType", {{"type", QStringLiteral("0")}});
    Append(root, "createtime", {{"time", QStringLiteral("14777652")}});
    Append(root, "resolution", {{"height", QStringLiteral("1080")}, {"width", QStringLiteral("1920")}});
    Append(root, "pagenumber", {{"number", QStringLiteral("5")}});
    Append(root, "remarke", {{"content", QStringLiteral("someone")}});
    IXMLDOMElementPtr pageList = Append(root, "pagelist");
    IXMLDOMElementPtr page = Append(pageList, "page");
    Append(page, "template_name", {{"name", QStringLiteral("tempalte1")}});
    Append(page, "objlist_number", {{"number", QStringLiteral("2")}});
    Append(page, "remarke", {{"content", QStringLiteral("some one ")}});
    // Lists are written in type index order and empty types are left out, so the reading order of
    // a saved page is by type first, then by place in the list.
    for (int index = 0; index < figmora::kObjectTypeCount; ++index) {
        const auto& objects = m_types[std::size_t(index)].objects;
        if (objects.empty())
            continue;
        IXMLDOMElementPtr list = Append(page, "cgobj", {{"type", ObjIDToTypeString(index)}});
        xmlSetAttLong(list, QStringLiteral("object_num"), long(std::int32_t(objects.size())));
        // The layer passed on is the position in the layered list, not LayeredItem::layer. Entries
        // with layers 0, 4, 9 are passed as 0, 1, 2, which keeps their order without the gaps.
        for (CCgObject* object : objects)
            if (object)
                writer.WriteObject(Append(list, "object"), index, *object, GetObjectLayerIndex(index, object));
    }

    // A failed save must fail here: packing whatever stands at the path would report success for
    // a page that was never written.
    if (!m_saveXml(document, projectPath)) {
        m_lastError = QStringLiteral("cannot save the project %1").arg(projectPath);
        return false;
    }
    CgPackage package;
    // packagePath is first opened here, after the project is on disk, so the earlier returns come
    // before the package is touched.
    if (!package.Create(packagePath)) {
        m_lastError = package.GetLastError();
        return false;
    }
    if (!package.PackProject(projectPath, plan)) {
        m_lastError = package.GetLastError();
        return false;
    }
    package.Close();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool CgFileOper::OpenCommon(const QString& packagePath, const CgDrawContext* dc, QString& projectPath)
{
    // The first half of both open overloads: it checks the path, unpacks the package and finds the
    // project file inside. It makes no objects; LoadProject does that afterwards from the path
    // returned in projectPath.
    m_lastError.clear();
    m_warnings.clear();
    if (!QFileInfo(packagePath).isFile()) {
        m_lastError = QStringLiteral("no package at %1").arg(packagePath);
        return false;
    }
    if (!CGFileCheck(packagePath)) {
        m_lastError = QStringLiteral("%1 is not a caption package (.cg)").arg(packagePath);
        return false;
    }
    m_layers.clear();
    CgPackage package;
    QString folder;
    if (!package.Unpack(packagePath, folder)) {
        m_lastError = package.GetLastError();
        return false;
    }
    m_hDC = dc;
    // The slash is added only when missing, because the project path is made by plain
    // concatenation with this folder.
    m_strUnpackFolder = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString name = package.GetProjectFileName();
    const char* reason = nullptr;
    // The name comes out of the package itself, so it is checked before it becomes part of a path
    // on this machine.
    if (name.isEmpty() || !figmora::CheckEntryName(name, reason)) {
        m_lastError = QStringLiteral("the package holds no project");
        return false;
    }
    projectPath = m_strUnpackFolder + figmora::SplitEntryName(name).join(u'/');
    if (!QFileInfo(projectPath).isFile()) {
        m_lastError = QStringLiteral("the project %1 is missing").arg(projectPath);
        return false;
    }
    return true;
}

namespace {

// The object lists of every page of the project, in reading order.
template <typename Visit>
void ForEachObjectList(const IXMLDOMElementPtr& pageList, Visit&& visit)
{
    // A null page list gives no visits, so callers need no test of their own. All pages are walked
    // as one, which means the objects of a project with several pages end up on a single page.
    // LoadProject uses this walk both to count and to load, so the two passes see the same lists.
    for (IXMLDOMElementPtr page = pageList ? xmlGetFirstChildElement(pageList) : nullptr; page;
         page = xmlGetNextElement(page))
        for (IXMLDOMElementPtr list = xmlFindElement(page, QStringLiteral("cgobj")); list; list = xmlGetNextElement(list))
            visit(list);
}

qint64 ContentChars(const IXMLDOMElementPtr& object)
{
    // Counts the object's own text and the texts of the items under its first child element. A
    // text of 3 with two items of 5 and 7 counts 15.
    qint64 chars = xmlGetAtt(object, QStringLiteral("content")).size();
    if (IXMLDOMElementPtr list = xmlGetFirstChildElement(object))
        for (IXMLDOMElementPtr item = xmlGetFirstChildElement(list); item; item = xmlGetNextElement(item))
            chars += xmlGetAtt(item, QStringLiteral("content")).size();
    return chars;
}

qint64 PixelsOf(const CCgObject& object)
{
    // Negative sides count as 0; otherwise two negative sides would multiply to a positive area.
    // The product is 64-bit because 100,000 by 100,000 is already past the range of int.
    qint64 pixels = qint64(std::max(object.m_nWidth, 0)) * qint64(std::max(object.m_nHeight, 0));
    // The box behind a text has pixels of its own, so it counts towards the page as well.
    if (const CCgObject* box = object.m_pBkObj)
        pixels += qint64(std::max(box->m_nWidth, 0)) * qint64(std::max(box->m_nHeight, 0));
    return pixels;
}

}  // namespace

bool CgFileOper::LoadProject(const QString& projectPath)
{
    // Every refusal goes through here, so objects made so far are deleted and their layer entries
    // dropped before the caller sees false. Before loading starts there is nothing to delete and
    // the call does no harm.
    const auto refuse = [this](const QString& why) {
        m_lastError = QStringLiteral("page refused: ") + why;
        ReleaseObjList();
        m_layers.clear();
        return false;
    };
    // The size is checked before parsing, since the parser would otherwise read the whole file
    // into a document first.
    if (const qint64 bytes = QFileInfo(projectPath).size(); bytes > figmora::kMaxProjectBytes)
        return refuse(QStringLiteral("its project is %1 bytes, more than %2").arg(bytes).arg(figmora::kMaxProjectBytes));
    IXMLDOMDocumentPtr document;
    IXMLDOMElementPtr root = xmlGetDocElement(projectPath, document);
    if (!root) {
        // An unreadable project is a warning and not a failure: the open succeeds with no objects,
        // and maxId becomes 0.
        Warn(QStringLiteral("the project cannot be read; the page is empty"));
        return true;
    }
    IXMLDOMElementPtr pageList = xmlFindElement(root, QStringLiteral("pagelist"));
    if (!pageList)
        Warn(QStringLiteral("the project has no page list; the page is empty"));

    // Counted before any object is made: a crafted page is refused in the time it takes to walk
    // its elements, with no memory spent on its objects.
    int elements = 0;
    qint64 chars = 0;
    ForEachObjectList(pageList, [&](const IXMLDOMElementPtr& list) {
        // The count stops at 1001, one past the limit, which is enough to tell 1000 (accepted)
        // from more (refused). Lists of an unknown type count too, although their objects are
        // never made.
        for (IXMLDOMElementPtr element = xmlGetFirstChildElement(list); element && elements <= figmora::kMaxPageObjects;
             element = xmlGetNextElement(element)) {
            ++elements;
            chars += ContentChars(element);
        }
    });
    if (elements > figmora::kMaxPageObjects)
        return refuse(QStringLiteral("it holds more than %1 objects").arg(figmora::kMaxPageObjects));
    if (chars > figmora::kMaxPageContentChars)
        return refuse(QStringLiteral("its texts hold %1 characters, more than %2").arg(chars).arg(figmora::kMaxPageContentChars));

    // Every object keeps pixels of its own size; the page may hold this many in all.
    const qint64 pagePixels = qint64(std::max(m_nPageWidth, 1)) * qint64(std::max(m_nPageHeight, 1));
    // At 1920x1080 a page is 2,073,600 pixels, so the limit is 33,177,600; at 720x576 it is
    // 6,635,520.
    const qint64 maxPixels = pagePixels * figmora::kMaxPageAreaInPages;
    qint64 pixels = 0;
    // A flag is needed because returning from the visitor does not end the walk over the lists.
    // Once it is set, the loops over the remaining lists make no more objects.
    bool tooLarge = false;
    // The reader gets m_warnings itself, so its notes and the ones added here form one list.
    figmora::ProjectReader reader(m_strUnpackFolder, m_origin, m_nPageWidth, m_nPageHeight, m_hDC, m_warnings);
    ForEachObjectList(pageList, [&](const IXMLDOMElementPtr& list) {
        const QString typeName = xmlGetAtt(list, QStringLiteral("type"));
        const int kind = ConvertStringToType(typeName);
        if (kind == 0) {
            Warn(QStringLiteral("object list of type \"%1\" skipped").arg(typeName));
            return;
        }
        for (IXMLDOMElementPtr element = xmlGetFirstChildElement(list); element && !tooLarge;
             element = xmlGetNextElement(element)) {
            int layer = -1;
            std::unique_ptr<CCgObject> object = reader.LoadTypeAllObj(element, kind, layer);
            if (!object)
                continue;
            // An object's size is known only once it is made, so the sum is checked after each
            // one. The page can pass the limit by one object at most before loading stops.
            pixels += PixelsOf(*object);
            const int index = TypeIndexOfKind(kind);
            // The index cannot be -1 here, because each nonzero kind from ConvertStringToType has
            // a row in the same table. The global id is read before release() empties the pointer
            // on the next step.
            SetObjectLayerIndex({index, object->GetGlobalID(), layer});
            m_types[std::size_t(index)].objects.push_back(object.release());
            tooLarge = pixels > maxPixels;
        }
    });
    if (tooLarge)
        return refuse(QStringLiteral("its objects cover more than %1 pages").arg(figmora::kMaxPageAreaInPages));
    return true;
}

// The count is not used: perType must have kObjectTypeCount entries. On failure perType, layers
// and maxId are left as they were, since they are filled only after LoadProject succeeds.
bool CgFileOper::OpenCgFile(const QString& packagePath, ObjectTypeArrayItem* perType, LayeredList* layers,
                            const CgDrawContext* dc, std::uint32_t& maxId, CPoint origin, int pageWidth,
                            int pageHeight, int /*count*/)
{
    QString projectPath;
    if (!perType || !layers || !OpenCommon(packagePath, dc, projectPath))
        return false;
    // Origin and page size go to the object reader when LoadProject creates it, so both must be
    // set first.
    m_origin = origin;
    SetMaxPageSize(pageWidth, pageHeight);
    if (!LoadProject(projectPath))
        return false;
    maxId = 0;
    for (int i = 0; i < figmora::kObjectTypeCount; ++i) {
        auto& mine = m_types[std::size_t(i)].objects;
        for (CCgObject* object : mine)
            maxId = std::max(maxId, object->GetGlobalID());
        if (mine.empty())
            continue;
        perType[i].objects.insert(perType[i].objects.end(), mine.begin(), mine.end());
        perType[i].type = i;
        // Clearing the list completes the handover: from here the caller alone holds the pointers
        // and must delete the objects.
        mine.clear();
    }
    for (const LayeredItem& item : m_layers)
        layers->push_back(item);
    return true;
}

bool CgFileOper::OpenCgFile(const QString& packagePath, std::vector<std::unique_ptr<CCgObject>>& objects,
                            const CgDrawContext* dc, std::uint32_t& maxId)
{
    QString projectPath;
    if (!OpenCommon(packagePath, dc, projectPath))
        return false;
    // The renderer takes positions as stored, so the origin goes back to zero in case an earlier
    // call set one.
    m_origin = {};
    if (!LoadProject(projectPath))
        return false;
    maxId = 0;
    // The page is gathered and sorted apart from the caller's vector, so objects already there
    // keep their places and the new ones follow them.
    std::vector<std::unique_ptr<CCgObject>> page;
    for (auto& entry : m_types) {
        for (CCgObject* object : entry.objects) {
            maxId = std::max(maxId, object->GetGlobalID());
            page.emplace_back(object);
        }
        // The unique_ptrs in page own the objects now, so the raw pointers must go, or a later
        // ReleaseObjList would delete them again.
        entry.objects.clear();
    }
    SortObjlistByLayer(page);
    for (auto& object : page)
        objects.push_back(std::move(object));
    return true;
}
