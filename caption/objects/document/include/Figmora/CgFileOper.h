#pragma once
// CgFileOper: the caption project document. Writes one caption page as the project XML ("cgprj")
// inside a caption package and reads it back into caption objects, for the page editor model (the
// per-type overload) and the page renderer (the single-list overload, sorted back to front).
//
// The XML keeps the element and attribute names, their order and the constant header that every
// station's projects have always had, misspellings included, so packages travel between stations.
// Numbers are 32-bit signed decimals on writing and read with automatic base ("0x10" is 16, "010"
// is 8), narrowed to 32 bits.
//
// Kind tests follow the declared run-time classes (CgRuntimeClass), never C++ casts: the multi-line
// text, crawl and roll share C++ code with the single-line text but are kinds of their own.
//
// One object per save or open, one thread at a time. Results are false on failure; a malformed
// project gives fewer objects, never a failure, and every object left out or changed is described in
// GetWarnings() for the caller's log (nothing is logged or shown here except what the package logs).
#include "Figmora/CgGeometry.h"
#include "Figmora/ObjectTypeArrayItem.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class CCgObject;
class CgDrawContext;
class IXMLDOMElementPtr;
class IXMLDOMDocumentPtr;

// One entry of a page's layered list (its z-order; the first entry lies at the bottom).
struct LayeredItem {
    int type = 0;                // type index 0..12
    std::uint32_t globalId = 0;  // the object's global id
    int layer = 0;               // the layer read from the project (the editor's own value otherwise)
    friend bool operator==(const LayeredItem&, const LayeredItem&) = default;
};

using LayeredList = std::list<LayeredItem>;

namespace figmora {

inline constexpr int kObjectTypeCount = 13;
// Content texts are cut to this many characters on writing and reading.
inline constexpr int kMaxContentChars = 50'000;

// Bounds of one page, checked before (or, for the area, while) its objects are made. A page comes
// from a package another machine wrote, and the render service opens it on the thread that serves
// every channel, so a crafted one must be refused at once: 20,000 rectangles in a 6 MB project once
// took that thread for minutes and two gigabytes. A real page holds tens of objects.
inline constexpr qint64 kMaxProjectBytes = 32LL * 1024 * 1024;   // the project XML
inline constexpr int kMaxPageObjects = 1000;                     // object elements of all lists
inline constexpr qint64 kMaxPageContentChars = 1'000'000;        // content texts of all objects
inline constexpr int kMaxPageAreaInPages = 16;                   // every object's pixels, in pages

}  // namespace figmora

class CgFileOper {
public:
    using CPoint = figmora::CPoint;

    CgFileOper();
    ~CgFileOper();
    CgFileOper(const CgFileOper&) = delete;
    CgFileOper& operator=(const CgFileOper&) = delete;

    // Writes the page as the package at packagePath: the project XML, as record "<base>.xml", and
    // every picture, frame and text file the objects use. The XML is written in a temporary folder
    // of this save only: no file beside the package is written or removed but the package itself.
    // origin is subtracted from every position. False when the arguments are unusable, the XML
    // cannot be saved, a multi-line text's rows cannot be encoded, or the package cannot be written
    // (the old package then stays).
    bool SaveCgFile(const QString& packagePath, const ObjectTypeArrayItem* perType, const LayeredList* layers,
                    CPoint origin, int count);
    // Both readers refuse a page past the page bounds (figmora::kMaxPageObjects and its kin):
    // false, GetLastError() says which, and no object of it is handed over.
    // Editor: reads the package into perType (a fresh array, entry i of type i; the objects become
    // the caller's) and layers, positions shifted by origin, objects sized for the page.
    bool OpenCgFile(const QString& packagePath, ObjectTypeArrayItem* perType, LayeredList* layers,
                    const CgDrawContext* dc, std::uint32_t& maxId, CPoint origin, int pageWidth, int pageHeight,
                    int count);
    // Page renderer: every object of the page appended to objects (which owns them), back to front.
    bool OpenCgFile(const QString& packagePath, std::vector<std::unique_ptr<CCgObject>>& objects,
                    const CgDrawContext* dc, std::uint32_t& maxId);

    void SetMaxPageSize(int width, int height);
    // Deletes the objects of the 13 lists and empties them.
    void ReleaseObjList();
    void ReleaseLayerList() { m_layers.clear(); }
    // True when the extension from the last "." of the file name, lowered, is ".cg".
    static bool CGFileCheck(const QString& path);

    // --- the type tables ---
    // Type index -> type string; "" outside 0..11.
    static QString ObjIDToTypeString(int typeIndex);
    // Type string -> editor object kind (Edit_Obj_type); "Rect" also names the mosaic (10); 0 for
    // anything else, "rollScreen" and "" included.
    static int ConvertStringToType(const QString& type);
    // Object -> type index by its declared class; -1 for null and for classes the project does not
    // store.
    static int GetObjectID(const CCgObject* object);
    // Editor object kind -> type index of the created class; -1 for kinds without a class.
    static int TypeIndexOfKind(int kind);

    // --- layers ---
    // Position of the object's entry in the layered list; the last position for an object without
    // one; -1 for an empty list or a null object.
    int GetObjectLayerIndex(int typeIndex, const CCgObject* object) const;
    // Inserts the entry before the first entry of a greater layer (after equal ones); a negative
    // layer inserts nothing.
    void SetObjectLayerIndex(const LayeredItem& item);
    // Reorders objects by their position in the layered list (stable); an object without an entry
    // keeps its read order above the others.
    void SortObjlistByLayer(std::vector<std::unique_ptr<CCgObject>>& objects) const;

    // What the last open left out or changed (unsafe names, cut counts, skipped objects), one line
    // each, for the caller's log; and why the last save or open failed.
    const QStringList& GetWarnings() const noexcept { return m_warnings; }
    const QString& GetLastError() const noexcept { return m_lastError; }

    // Test seam: saves the project XML (the Gearbin save unless set).
    using XmlSaver = std::function<bool(const IXMLDOMDocumentPtr& document, const QString& path)>;
    void SetXmlSaver(XmlSaver saver) { m_saveXml = std::move(saver); }

    // The layered list after an open (tests and the editor copy it).
    const LayeredList& GetLayerList() const noexcept { return m_layers; }

private:
    bool OpenCommon(const QString& packagePath, const CgDrawContext* dc, QString& projectPath);
    // False, with m_lastError and no object kept, for a page past the bounds above.
    bool LoadProject(const QString& projectPath);
    void Warn(const QString& text);

    int m_nPageWidth = 1920;
    int m_nPageHeight = 1080;
    QString m_strUnpackFolder;  // with a trailing "/"
    QString m_strSaveFolder;
    std::array<ObjectTypeArrayItem, figmora::kObjectTypeCount> m_types;
    LayeredList m_layers;
    const CgDrawContext* m_hDC = nullptr;
    CPoint m_origin;
    QStringList m_warnings;
    QString m_lastError;
    XmlSaver m_saveXml;
};
