#pragma once
// Small helpers shared by the Gearbin tests: documents from inline text, and readable output.
#include "Gearbin/Gearbin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace gearbin_test {

// A document parsed from UTF-8 text; the test fails when it does not parse.
inline IXMLDOMDocumentPtr Parse(const char* utf8)
{
    QString error;
    IXMLDOMDocumentPtr doc = gearbin::ParseDocument(QByteArray(utf8), &error);
    EXPECT_TRUE(doc) << "fixture does not parse: " << error.toStdString();
    return doc;
}

// What a save would write, as text ("<unserialisable: why>" when it would refuse).
inline std::string Xml(const IXMLDOMDocumentPtr& doc)
{
    QString error;
    const auto bytes = gearbin::SerializeDocument(doc, &error);
    return bytes ? bytes->toStdString() : "<unserialisable: " + error.toStdString() + ">";
}

inline std::string Xml(const IXMLDOMElementPtr& element)
{
    return Xml(xmlGetDoc(element));
}

// The tag of an element handle, or "null".
inline std::string Tag(const IXMLDOMElementPtr& element)
{
    return element ? std::string(element.Element().name()) : std::string("null");
}

}  // namespace gearbin_test
