#pragma once
// The playout configuration document ("Airvane.cfg"): one element per key under the root, its value
// in the attribute "value" or in named attributes, and child elements for rows of repeated settings.
// The host frame keeps one open for the whole run; every library and plug-in reads and writes
// settings only through these accessors (which the frame offers under the same names).
//
// Every accessor holds m_csCfgDoc for its whole work and works on the document in memory; nothing
// reaches the file before SaveCfg, which replaces the file only by a complete new one. Without a
// document (the file was missing or malformed) reads answer as for a missing key, setters fail and
// SaveCfg saves nothing, so a damaged file is never overwritten.
//
// Threads: any thread. One call is atomic; a read-modify-write made of several calls is not.
#include "Gearbin/XmlHandles.h"

#include <QString>
#include <QStringList>

#include <mutex>

class CConfigDocument {
public:
    CConfigDocument();
    ~CConfigDocument();
    CConfigDocument(const CConfigDocument&) = delete;
    CConfigDocument& operator=(const CConfigDocument&) = delete;

    // Opens the file (any earlier document is dropped); false, with a log line, when it is missing or
    // not well-formed.
    bool Load(const QString& path);
    bool IsOpen() const;
    QString GetPath() const;

    // Whether the root has an element for the key.
    bool HasKey(const QString& key) const;

    // The key's attribute "value"; empty when the document, the element or the attribute is missing.
    QString GetStringValue(const QString& key) const;
    // The attribute as a 32-bit integer with automatic base ("0x10" is 16, "010" is 8, "12abc" is 12,
    // "abc" is 0); 0 when the element has no such attribute or it is empty; -1 when the document or
    // the element is missing.
    long GetLongValue(const QString& key, const QString& attribute) const;

    // Sets the attribute, appending the key's element as the last child of the root when missing.
    // FALSE when there is no document, or the key, attribute or value cannot be written as XML.
    int SetStringValue(const QString& key, const QString& attribute, const QString& value);
    int SetStringValue(const QString& key, const QString& value);
    int SetLongValue(const QString& key, const QString& attribute, long value);
    int SetLongValue(const QString& key, long value);

    // For every child of the key's element, in document order and whatever its tag, appends the value
    // of each named attribute to its list (empty for a missing attribute or an empty name), so every
    // list grows by the same count. The lists are not cleared. Nothing when the key is missing.
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2) const;
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2, const QString& attribute3,
                             QStringList& out3, const QString& attribute4, QStringList& out4) const;

    // Sets the attributes (pairs with an empty name are skipped) of the first child with that tag under
    // the key's element. FALSE, and nothing changed, when either element is missing or a name or value
    // cannot be written.
    int SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2);
    int SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4);
    // Appends a child with that tag and the attributes (empty names skipped) to the key's element.
    // FALSE, and nothing changed, when the key is missing or the tag, a name or a value cannot be written.
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2);
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4);
    // Removes the first child of the key's element, whatever its tag, whose attribute equals `value`
    // exactly (a child without it compares as empty text). The tag is not looked at. FALSE when no
    // child was removed.
    int DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                            const QString& value);

    // Writes the document back to the file it was loaded from; FALSE without a document or when the
    // write fails (the old file then stays as it was).
    int SaveCfg();

    IXMLDOMDocumentPtr m_pCfgDoc;           // guarded by m_csCfgDoc
    IXMLDOMElementPtr m_pCfgRoot;           // null when the file was not loaded
    mutable std::recursive_mutex m_csCfgDoc;

private:
    struct Pair {
        const QString* name;
        const QString* value;
    };
    pugi::xml_node FindKey(const QString& key) const;
    int SetChildAttributes(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs);
    int AddChild(const QString& key, const QString& childTag, std::initializer_list<Pair> pairs);
    void GetChildren(const QString& key, std::initializer_list<std::pair<const QString*, QStringList*>> outs) const;
};
