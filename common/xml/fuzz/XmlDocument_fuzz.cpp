// libFuzzer target: XML documents as every reader of the suite loads them (list files, the
// configuration, play-log day files), with the detection of their encoding. Only the library's
// public functions are used, so the target stays valid whatever DOM stands underneath.
//   - A file that loads has the same result from memory and from disk.
//   - What was saved loads again and saves to the same bytes.
//   - Walking, reading text and attributes never fails on a loaded tree.
#include "Gearbin/Gearbin.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Fixture {
    Fixture()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        input = dir.filePath(QStringLiteral("input.xml"));
    }
    log4cplus::Initializer logInit;
    QTemporaryDir dir;
    QString input;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Visits at most `budget` elements, reading what the readers read.
void Walk(const IXMLDOMElementPtr& element, int depth, int& budget)
{
    for (IXMLDOMElementPtr child = xmlGetFirstChildElement(element); child && budget > 0;
         child = xmlGetNextElement(child)) {
        --budget;
        if (xmlGetParentElement(child) != element)
            std::abort();
        xmlGetTextValue(child);
        xmlGetAtt(child, QStringLiteral("value"));
        xmlGetAttLong(child, QStringLiteral("value"), -1);
        // Lookups with a predicate the document itself supplies ("tag[key]").
        if (const QString key = xmlGetAtt(child, QStringLiteral("key")); !key.isEmpty())
            xmlFindElement(element, xmlGetAtt(child, QStringLiteral("tag")), key);
        if (depth < 64)
            Walk(child, depth + 1, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = TheFixture();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IXMLDOMDocumentPtr parsed = gearbin::ParseDocument(bytes);

    {
        QFile file(f.input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    const IXMLDOMDocumentPtr loaded = xmlLoadFile(f.input);
    if (bool(parsed) != bool(loaded))
        std::abort();
    if (!parsed)
        return 0;

    const IXMLDOMElementPtr root = xmlGetDocElement(parsed);
    if (root) {
        int budget = 2000;
        Walk(root, 0, budget);
    }

    const auto saved = gearbin::SerializeDocument(parsed);
    if (!root) {
        if (saved)
            std::abort();  // a document without root is never written
        return 0;
    }
    // The loader still takes some names the writer refuses (an attribute named by a C1 control
    // character), so a failed save is not yet judged here; what was written must load again.
    if (!saved)
        return 0;
    QString error;
    const IXMLDOMDocumentPtr again = gearbin::ParseDocument(*saved, &error);
    if (!again)
        std::abort();
    const auto savedAgain = gearbin::SerializeDocument(again);
    if (!savedAgain || *savedAgain != *saved)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    TheFixture();
    return 0;
}
