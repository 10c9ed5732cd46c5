/*
 * Reads the face names offered to the designer out of an XML font table and chooses which table to
 * use. LoadFaceNames looks in two places, hands the text of the first file that exists to
 * FacesOfTable, and falls back to the built-in table when that file cannot be opened or yields no
 * names. Nothing is cached, so a new call reads the file again.
 */
#include "Facemold/FaceTable.h"

#include "FacemoldBuiltinFaceTable.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace facemold {
namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.facemold"));
    return logger;
}

// A face table is read only this far: it is a short list, and a runaway file must not stall the
// editor's start.
constexpr qint64 kMaxTableBytes = 1 << 20;

}  // namespace

QStringList FacesOfTable(const QString& tableText)
{
    // The Windows names are the strings of the family tests: <test name="family"><string>黑体</string>.
    QStringList faces;
    QXmlStreamReader xml(tableText);
    bool inFamilyTest = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("test"))
            inFamilyTest = xml.attributes().value(QLatin1String("name")) == QLatin1String("family");
        else if (xml.isEndElement() && xml.name() == QLatin1String("test"))
            inFamilyTest = false;
        else if (inFamilyTest && xml.isStartElement() && xml.name() == QLatin1String("string")) {
            // Moves the reader on to the closing string tag. A nested element raises an error, and
            // then the whole result is empty.
            const QString face = xml.readElementText().trimmed();
            if (!face.isEmpty() && !faces.contains(face))
                faces << face;
        }
    }
    if (xml.hasError())
        return {};
    return faces;
}

QStringList LoadFaceNames(const QString& programFolder)
{
    const QDir dir(programFolder);
    // The second place is tried only when the first file does not exist; a file that exists but
    // cannot be used ends the search.
    for (const QString& candidate : {dir.filePath(QStringLiteral("fonts/Typeplan.conf")),
                                     dir.filePath(QStringLiteral("../fonts/Typeplan.conf"))}) {
        QFile file(candidate);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            LOG4CPLUS_WARN(Logger(), "face table " << candidate.toStdString() << " cannot be read; built-in faces offered");
            break;
        }
        const QStringList faces = FacesOfTable(QString::fromUtf8(file.read(kMaxTableBytes)));
        if (!faces.isEmpty())
            return faces;
        LOG4CPLUS_WARN(Logger(), "face table " << candidate.toStdString() << " names no face; built-in faces offered");
        break;
    }
    return FacesOfTable(QString::fromUtf8(kFacemoldBuiltinFaceTable));
}

}  // namespace facemold
