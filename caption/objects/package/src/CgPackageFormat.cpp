/*
 * Converts package entry names to and from a fixed-size field of little-endian UTF-16 and holds
 * the rules such names must meet. Encoding and decoding look only at length and terminator;
 * CheckEntryName judges the text itself, segment by segment through SplitEntryName, so a decoded
 * name needs that second step before it serves as a path.
 */
#include "Figmora/CgPackageFormat.h"

#include <QRegularExpression>

#include <cstring>

namespace figmora {

std::optional<EntryNameField> EncodeEntryNameField(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxEntryNameUnits)
        return std::nullopt;
    // The braces zero the whole field, which gives the terminator and the padding without a
    // separate write.
    EntryNameField field{};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        field[std::size_t(i) * 2] = static_cast<unsigned char>(unit & 0xFF);
        field[std::size_t(i) * 2 + 1] = static_cast<unsigned char>(unit >> 8);
    }
    return field;
}

bool DecodeEntryNameField(std::span<const unsigned char, kEntryNameFieldBytes> field, QString& name,
                          const char*& reason)
{
    name.clear();
    for (int i = 0; i < kMaxEntryNameUnits; ++i) {
        const char16_t unit = char16_t(field[std::size_t(i) * 2] | (field[std::size_t(i) * 2 + 1] << 8));
        // Bytes after the first zero unit are not looked at. A field that starts with one decodes
        // to an empty name with success; CheckEntryName is what refuses it.
        if (unit == 0)
            return true;
        name.append(QChar(unit));
    }
    // 127 units fill 254 bytes; the last byte of the field must then be the terminator.
    if (field[kEntryNameFieldBytes - 1] != 0) {
        reason = "entry name without terminator";
        name.clear();
        return false;
    }
    return true;
}

QStringList SplitEntryName(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    return name.split(separators);
}

bool CheckEntryName(const QString& name, const char*& reason)
{
    if (name.isEmpty()) {
        reason = "empty entry name";
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            reason = "control character in entry name";
            return false;
        }
        if (c == u':') {
            reason = "drive or stream (\":\") in entry name";
            return false;
        }
        if (c.isHighSurrogate()) {
            if (i + 1 >= name.size() || !name[i + 1].isLowSurrogate()) {
                reason = "entry name is not valid UTF-16";
                return false;
            }
            // A valid pair is two units, so the low half is skipped here; otherwise the next turn
            // would report it as a lone surrogate.
            ++i;
        } else if (c.isLowSurrogate()) {
            reason = "entry name is not valid UTF-16";
            return false;
        }
    }
    // The split keeps empty parts, so "/tmp" gives "" and "tmp" and fails on the first.
    for (const QString& segment : SplitEntryName(name)) {
        if (segment.isEmpty()) {
            reason = "entry name with a leading, trailing or doubled separator";
            return false;
        }
        if (segment == u"." || segment == u"..") {
            reason = "entry name with a \".\" or \"..\" segment";
            return false;
        }
    }
    return true;
}

bool IsProjectEntryName(const QString& name)
{
    // The first dot decides: "a.b.xml" leaves ".b.xml", which does not match.
    const qsizetype dot = name.indexOf(u'.');
    return dot >= 0 && name.mid(dot).compare(QStringLiteral(".xml"), Qt::CaseInsensitive) == 0;
}

}  // namespace figmora
