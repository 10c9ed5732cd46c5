// Element text, attributes and the number reader shared with them.
#include "Gearbin/Gearbin.h"

#include "HandleAccess.h"

#include <log4cplus/loggingmacros.h>

#include <cstdint>
#include <limits>

namespace {

using gearbin::HandleAccess;
using gearbin::Logger;

// Guards the getters that have no default to fall back on. The setters return 0 for a null element
// instead, and xmlGetAttLong returns its default.
void ThrowIfNull(const IXMLDOMElementPtr& element)
{
    if (!element)
        throw gearbin::XmlComError(gearbin::kEPointer);
}

// Gives 0 to 35 for ASCII digits and letters, so 'f' and 'F' are both 15. Anything else gives 99,
// above each base strGetLong uses, so one comparison with the base ends the number both at a stray
// character and at a digit too large, such as '9' in octal.
int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return 99;
}

// Matches the six characters of the C locale's isspace, whatever locale is set; a no-break space
// is not skipped.
bool IsCSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

QString xmlGetTextValue(const IXMLDOMElementPtr& element)
{
    ThrowIfNull(element);
    return gearbin::TextOf(element.Element());
}

short xmlSetTextValue(const IXMLDOMElementPtr& element, const QString& text)
{
    if (!element)
        return 0;
    // Tested before the tree is touched, so a refused text leaves the old content in place.
    if (!gearbin::IsXmlText(text)) {
        LOG4CPLUS_WARN(Logger(), "xmlSetTextValue: text for <" << element.Element().name()
                                                              << "> holds characters XML cannot carry");
        return 0;
    }
    pugi::xml_node e = element.Node();
    const std::string value = gearbin::ToUtf8(text);
    pugi::xml_node first = e.first_child();
    if (first.type() == pugi::node_pcdata && first.next_sibling().empty())
        return first.set_value(value.c_str()) ? 1 : 0;  // the usual case: one text, replaced in place
    // Old children leave the tree detached: a handle to one of them stays usable.
    gearbin::DocumentState& state = *HandleAccess::State(element);
    // Detaching takes the child out of the element, so the loop asks for the first child again
    // instead of stepping from a node that has moved.
    for (pugi::xml_node child = e.first_child(); !child.empty(); child = e.first_child())
        gearbin::Detach(state, child);
    return e.append_child(pugi::node_pcdata).set_value(value.c_str()) ? 1 : 0;
}

// A missing attribute and an empty one both come back as an empty string.
QString xmlGetAtt(const IXMLDOMElementPtr& element, const QString& name)
{
    if (name.isEmpty())
        return QString();
    ThrowIfNull(element);
    return QString::fromUtf8(element.Element().attribute(gearbin::ToUtf8(name).c_str()).value());
}

std::wstring xmlGetAttW(const IXMLDOMElementPtr& element, const QString& name)
{
    // Null is tested before the name here: a null element throws even with an empty name, where
    // xmlGetAtt returns an empty string.
    ThrowIfNull(element);
    if (name.isEmpty())
        return std::wstring();
    return QString::fromUtf8(element.Element().attribute(gearbin::ToUtf8(name).c_str()).value()).toStdWString();
}

short xmlSetAtt(const IXMLDOMElementPtr& element, const QString& name, const QString& value)
{
    if (!element || name.isEmpty())
        return 0;
    // pugixml would take anything and write a file that never loads again.
    if (!gearbin::IsXmlName(name) || !gearbin::IsXmlText(value)) {
        LOG4CPLUS_WARN(Logger(), "xmlSetAtt: attribute \"" << name.toStdString() << "\" of <"
                                                          << element.Element().name()
                                                          << "> has an invalid name or value");
        return 0;
    }
    pugi::xml_node e = element.Node();
    const std::string key = gearbin::ToUtf8(name);
    pugi::xml_attribute a = e.attribute(key.c_str());
    // Appending only when the name is absent keeps it unique in the element; the writer refuses a
    // document with an attribute set twice.
    if (a.empty())
        a = e.append_attribute(key.c_str());
    return a.set_value(gearbin::ToUtf8(value).c_str()) ? 1 : 0;
}

long xmlGetAttLong(const IXMLDOMElementPtr& element, const QString& name, long defaultValue)
{
    // Tested here because xmlGetAtt would throw for a null element.
    if (!element)
        return defaultValue;
    const QString text = xmlGetAtt(element, name);
    if (text.isEmpty())
        return defaultValue;
    return strGetLong(text, defaultValue);
}

short xmlSetAttLong(const IXMLDOMElementPtr& element, const QString& name, long value)
{
    if (!element)
        return 0;
    // The files hold 32-bit values (long was 32 bits where they were made, and xmlGetAttLong reads
    // 32 bits): a wider value would be written and then read back as a different number.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        LOG4CPLUS_WARN(Logger(), "xmlSetAttLong: " << value << " for attribute \"" << name.toStdString() << "\" of <"
                                                   << element.Element().name() << "> is outside 32 bits; refused");
        return 0;
    }
    return xmlSetAtt(element, name, QString::number(value));
}

long strGetLong(const QString& text, long defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    // The files were written where long is 32 bits; values are read and clamped as 32-bit.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Widened before the negation, since 2147483648 does not fit in 32 bits.
    constexpr std::int64_t kMinMagnitude = -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsCSpace(text.at(i).unicode()))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    // The prefix picks the base as strtol does with base 0: "0x1F" is 31 and "010" is 8. Without a
    // hex digit after the x, "0x" is read as octal, giving 0 and stopping at the x.
    if (i < n && text.at(i) == u'0') {
        if (i + 2 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X') &&
            DigitValue(text.at(i + 2).unicode()) < 16) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    // The negative side reaches one further: "-2147483648" is exact, while "2147483648" is clamped
    // to 2147483647.
    const std::int64_t limit = negative ? kMinMagnitude : kMax;
    std::int64_t magnitude = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const int digit = DigitValue(text.at(i).unicode());
        if (digit >= base)
            break;
        // Once past the limit the value is no longer built up, so a long run of digits cannot
        // overflow the 64-bit magnitude.
        if (!overflow) {
            magnitude = magnitude * base + digit;
            if (magnitude > limit)
                overflow = true;
        }
    }
    if (overflow)
        return negative ? static_cast<long>(std::numeric_limits<std::int32_t>::min())
                        : static_cast<long>(std::numeric_limits<std::int32_t>::max());
    // Text without digits, such as "abc", gives 0 here; the default is only for empty text.
    return static_cast<long>(negative ? -magnitude : magnitude);
}
