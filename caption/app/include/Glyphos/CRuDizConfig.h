#pragma once
// RuDiz.cfg, the caption editor's settings beside the program: an XML file whose document element
// may have any name and whose keys are its child elements, found by name. Text keys hold their value
// as the element's text; number keys in the attribute "value". The render service reads its
// SmalLanID too.
//
// The document is held for the run and never reloaded; every read and write takes the lock, and
// every write is saved at once (atomically: a temporary file renamed over the old one). A key whose
// element is missing is appended by a write, text keys as number keys. A missing file is created by
// the first write. A file that cannot be parsed is logged once, reads as the defaults, and is never
// written over: writes then change nothing and say so in the log.
//
// Any thread; the lock is never held across two operations.
#include "Gearbin/XmlHandles.h"
#include "Panekit/PanelBus.h"

#include <QString>

#include <mutex>

namespace glyphos {

// The settings of a run as the editor reads them at start.
struct RuDizSettings {
    QString captionFolder;                 // RootDirectory, one trailing "/" dropped ("/" stays)
    QString materialFolder;                // MaterialFileDirectory, the same
    SCREEN_FORFAT screenFormat = SCREEN_FMT_PAL;  // ScreenFormat 1 to 3; anything else PAL
    int pageWidth = 720;
    int pageHeight = 576;
    QString companyName;                   // CompanyName
    unsigned int language = 1;             // Language; 0 when the element has no "value"
    int textOrder = 0;                     // SmalLanID
};

// A folder as stored: one trailing "/" removed, except from the root "/" itself.
QString DropOneTrailingSeparator(const QString& folder);

class CRuDizConfig {
public:
    enum class State { Invalid = 0, Loaded, Missing, Malformed };

    explicit CRuDizConfig(QString path);
    CRuDizConfig(const CRuDizConfig&) = delete;
    CRuDizConfig& operator=(const CRuDizConfig&) = delete;

    State GetState() const;
    const QString& Path() const noexcept { return m_path; }

    // The element's text; empty without a document or such an element.
    QString ReadText(const QString& key) const;
    // The attribute as a number: -1 without a document or such an element, 0 when the element lacks
    // the attribute.
    long ReadNumber(const QString& key, const QString& attribute = QStringLiteral("value")) const;
    // Write and save at once; false (logged) when nothing could be stored.
    bool WriteNumber(const QString& key, long value, const QString& attribute = QStringLiteral("value"));
    bool WriteText(const QString& key, const QString& text);

    // Every key by the editor's rules.
    RuDizSettings ReadSettings() const;

private:
    // The element of the key, appended when missing (and the document made when the file was
    // missing); null when the file is malformed or the key cannot be an element. Under m_lock.
    IXMLDOMElementPtr ElementForWrite(const QString& key);
    bool SaveLocked();

    const QString m_path;
    mutable std::mutex m_lock;
    IXMLDOMDocumentPtr m_document;  // guarded by m_lock
    IXMLDOMElementPtr m_root;       // guarded by m_lock
    State m_state = State::Invalid;
};

}  // namespace glyphos
