/*
 * Keeps the editor's settings in one XML file, held in memory as a parsed document from
 * construction on. Reads look an element up under the root by its key; writes find or add the
 * element, change it and save the whole document at once. m_lock guards the document, its root and
 * the state. The state decides what a write may do: a missing file gets a new document on the
 * first write, while a malformed one refuses writes so that its content survives.
 */
#include "Glyphos/CRuDizConfig.h"

#include "Gearbin/Gearbin.h"

#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

}  // namespace

// Takes off a single slash: "/data/" gives "/data" and "/data//" gives "/data/". The size test
// keeps the root folder "/" whole.
QString DropOneTrailingSeparator(const QString& folder)
{
    if (folder.size() > 1 && folder.endsWith(u'/'))
        return folder.left(folder.size() - 1);
    return folder;
}

CRuDizConfig::CRuDizConfig(QString path) : m_path(std::move(path))
{
    if (!QFileInfo::exists(m_path)) {
        m_state = State::Missing;
        LOG4CPLUS_INFO(Logger(), m_path.toStdString() << " does not exist: defaults until a setting is written");
        return;
    }
    m_root = xmlGetDocElement(m_path, m_document);
    if (m_root == nullptr) {
        m_state = State::Malformed;
        m_document = nullptr;
        LOG4CPLUS_ERROR(Logger(), m_path.toStdString()
                                      << " cannot be read as XML: the defaults are used and the file is left as it is");
        return;
    }
    m_state = State::Loaded;
}

CRuDizConfig::State CRuDizConfig::GetState() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

QString CRuDizConfig::ReadText(const QString& key) const
{
    std::lock_guard lock(m_lock);
    const IXMLDOMElementPtr element = m_root ? xmlFindElement(m_root, key) : nullptr;
    return element ? xmlGetTextValue(element) : QString();
}

long CRuDizConfig::ReadNumber(const QString& key, const QString& attribute) const
{
    std::lock_guard lock(m_lock);
    const IXMLDOMElementPtr element = m_root ? xmlFindElement(m_root, key) : nullptr;
    // -1 means that the element is absent, and ReadSettings takes it as "not set"; a stored -1
    // cannot be told from that.
    return element ? xmlGetAttLong(element, attribute, 0) : -1;
}

// Takes no lock itself: the caller must hold m_lock until the save is done, as WriteNumber and
// WriteText do.
IXMLDOMElementPtr CRuDizConfig::ElementForWrite(const QString& key)
{
    if (m_state == State::Malformed) {
        LOG4CPLUS_WARN(Logger(), "setting " << key.toStdString() << " not stored: " << m_path.toStdString()
                                            << " could not be read and is not written over");
        return nullptr;
    }
    // Reached with a null root when the file was missing at the start. The new document lives only
    // in memory until SaveLocked writes it.
    if (m_root == nullptr) {
        m_document = xmlCreateDoc(QStringLiteral("RuDiz"));
        m_root = xmlGetDocElement(m_document);
        if (m_root == nullptr)
            return nullptr;
    }
    IXMLDOMElementPtr element = xmlFindElement(m_root, key);
    if (element == nullptr)
        element = xmlAppendElement(m_root, key);
    if (element == nullptr)
        LOG4CPLUS_ERROR(Logger(), "setting " << key.toStdString() << " cannot be added to " << m_path.toStdString());
    return element;
}

bool CRuDizConfig::SaveLocked()
{
    if (xmlSaveDoc(m_document, m_path) == 0) {
        LOG4CPLUS_ERROR(Logger(), "cannot save " << m_path.toStdString());
        return false;
    }
    // A first save turns Missing into Loaded. After a failed save the state stays, and the change
    // remains in memory, to go out with the next save that succeeds.
    m_state = State::Loaded;
    return true;
}

bool CRuDizConfig::WriteNumber(const QString& key, long value, const QString& attribute)
{
    std::lock_guard lock(m_lock);
    const IXMLDOMElementPtr element = ElementForWrite(key);
    if (element == nullptr || xmlSetAttLong(element, attribute, value) == 0)
        return false;
    return SaveLocked();
}

bool CRuDizConfig::WriteText(const QString& key, const QString& text)
{
    std::lock_guard lock(m_lock);
    const IXMLDOMElementPtr element = ElementForWrite(key);
    if (element == nullptr || xmlSetTextValue(element, text) == 0)
        return false;
    return SaveLocked();
}

// Each read takes m_lock for itself, so a write from another thread can fall between two of them.
RuDizSettings CRuDizConfig::ReadSettings() const
{
    RuDizSettings settings;
    settings.captionFolder = DropOneTrailingSeparator(ReadText(QStringLiteral("RootDirectory")));
    settings.materialFolder = DropOneTrailingSeparator(ReadText(QStringLiteral("MaterialFileDirectory")));
    const long format = ReadNumber(QStringLiteral("ScreenFormat"));
    // The range is tested before the cast; -1 or a number outside it leaves the format and the
    // page size at their defaults.
    if (format >= SCREEN_FMT_PAL && format <= SCREEN_FMT_1080I) {
        settings.screenFormat = static_cast<SCREEN_FORFAT>(format);
        PageSizeOfFormat(settings.screenFormat, settings.pageWidth, settings.pageHeight);
    }
    settings.companyName = ReadText(QStringLiteral("CompanyName"));
    if (const long language = ReadNumber(QStringLiteral("Language")); language != -1)
        settings.language = static_cast<unsigned int>(language);
    if (const long order = ReadNumber(QStringLiteral("SmalLanID")); order != -1)
        settings.textOrder = static_cast<int>(order);
    return settings;
}

}  // namespace glyphos
