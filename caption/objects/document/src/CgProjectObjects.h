#pragma once
// The "object" element of a caption project: how one caption object is written into it and rebuilt
// from it. Private to the project document (CgFileOper).
#include "Figmora/CgFileOper.h"

#include <Gearbin/XmlHandles.h>

#include <QString>
#include <QStringList>

#include <memory>

class CCgObject;
class CCgTextObject;
class CgDrawContext;

namespace figmora {

class CgPackageNames;

class ProjectWriter {
public:
    ProjectWriter(CgPackageNames& plan, const LayeredList& layers, CPoint origin)
        : m_plan(plan), m_layers(layers), m_origin(origin) {}

    // The edited rows of every multi-line text whose first item is read from a file go into the
    // package in place of that file (the user's own file is never rewritten). False with a reason
    // when rows cannot be encoded.
    bool PrepareSubstitutes(const ObjectTypeArrayItem* perType, int count, QString& error);
    void WriteObject(const IXMLDOMElementPtr& element, int typeIndex, CCgObject& object, int layerIndex);

private:
    void WriteTextAttributes(const IXMLDOMElementPtr& element, const CCgTextObject& text);
    void SaveTimeCtrlInfo(const IXMLDOMElementPtr& element, CCgObject& object, int typeIndex);
    QString PictureName(const CCgObject& object, int item, const QString& path) const;

    CgPackageNames& m_plan;
    const LayeredList& m_layers;
    CPoint m_origin;
};

class ProjectReader {
public:
    ProjectReader(QString unpackFolder, CPoint origin, int pageWidth, int pageHeight, const CgDrawContext* dc,
                  QStringList& warnings)
        : m_folder(std::move(unpackFolder)), m_origin(origin), m_pageWidth(pageWidth), m_pageHeight(pageHeight),
          m_dc(dc), m_warnings(warnings) {}

    // One object of editor kind `kind`; null when the kind has no class or the object is left out
    // (its reason in the warnings). layer receives "layerIndex".
    std::unique_ptr<CCgObject> LoadTypeAllObj(const IXMLDOMElementPtr& element, int kind, int& layer);

private:
    void GetTextXmlValue(const IXMLDOMElementPtr& element, CCgTextObject& text);
    void GetTimeCtrlInfo(const IXMLDOMElementPtr& element, CCgObject& object, int typeIndex);
    // The unpack folder + a stored relative name; empty (with a warning) for a name that is
    // absolute or climbs out of the folder.
    QString ResolveStored(const QString& stored, const char* what);
    void Common(const IXMLDOMElementPtr& element, CCgObject& object);

    QString m_folder;
    CPoint m_origin;
    int m_pageWidth;
    int m_pageHeight;
    const CgDrawContext* m_dc;
    QStringList& m_warnings;
};

}  // namespace figmora
