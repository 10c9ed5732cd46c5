/*
 * Turns the text of a language table into two maps, number to text and number to menu, and answers
 * lookups from them. LoadFile reads the whole file and hands it to Parse, which passes the lines
 * in file order to a Parser and then calls Finish once. Texts go straight into the table, while a
 * menu grows inside the Parser and is moved over when it closes. Problems are logged and, if the
 * caller gave a list, appended to it; none stops the parse.
 */
#include "Lexicon/Lexicon.h"

#include <QFile>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace platform {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.lang");
}

// Undoes the three escapes of the file format; an unknown escape keeps its backslash.
QString Unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // The bound keeps the look-ahead inside the text, so a backslash at the very end is copied
        // as it is. Both characters of an escape are consumed together: two backslashes and a t
        // give one backslash and a t, not a tab.
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar next = raw[i + 1];
            if (next == u't') { out += u'\t'; ++i; continue; }
            if (next == u'n') { out += u'\n'; ++i; continue; }
            if (next == u'\\') { out += u'\\'; ++i; continue; }
        }
        out += c;
    }
    return out;
}

// Takes decimal only, with blanks around it allowed. Empty text, trailing letters as in "12x" and
// values above 4294967295 give nullopt.
std::optional<unsigned int> ParseNumber(QStringView text)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

class Parser {
public:
    Parser(const QString& source, QStringList* problems) : m_source(source), m_problems(problems) {}

    void Line(int number, QStringView line, std::map<unsigned int, QString>& texts,
              std::map<unsigned int, LexiconMenu>& menus)
    {
        m_line = number;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            return;
        // Only the first tab splits the line, and the part after it is not trimmed, so blanks and
        // further tabs in a text survive.
        const qsizetype tab = line.indexOf(u'\t');
        const QStringView head = (tab < 0 ? line : line.left(tab)).trimmed();
        const QStringView rest = tab < 0 ? QStringView() : line.mid(tab + 1);

        // Comes before the menu checks, so a text line may stand inside an open menu without
        // disturbing it.
        if (!head.isEmpty() && head[0].isDigit()) {
            const auto id = ParseNumber(head);
            if (!id || tab < 0)
                return Problem(QStringLiteral("expected a text number, a tab and the text"));
            if (texts.count(*id) != 0)
                Problem(QStringLiteral("text %1 given twice; the later text counts").arg(*id));
            texts[*id] = Unescape(rest);
            return;
        }
        if (head == u"menu") {
            // The open menu stays open, so entries after the rejected line are added to it, and
            // the next "end" closes its innermost level.
            if (m_menu)
                return Problem(QStringLiteral("menu inside a menu"));
            const auto id = ParseNumber(rest);
            if (!id)
                return Problem(QStringLiteral("menu needs its number"));
            m_menu = LexiconMenu{*id, {}};
            m_open.clear();
            return;
        }
        if (!m_menu)
            return Problem(QStringLiteral("menu entry outside a menu"));
        if (head == u"popup") {
            LexiconMenuEntry popup;
            popup.kind = LexiconMenuEntry::Kind::Popup;
            popup.text = Unescape(rest);
            Current().push_back(std::move(popup));
            // Taken before m_open grows, so both Current() calls mean the level that holds the
            // popup; a third entry there stores index 2.
            m_open.push_back(Current().size() - 1);
            return;
        }
        if (head == u"item") {
            const qsizetype secondTab = rest.indexOf(u'\t');
            const auto id = ParseNumber(secondTab < 0 ? rest : rest.left(secondTab));
            if (!id || secondTab < 0)
                return Problem(QStringLiteral("item needs a command number, a tab and the text"));
            LexiconMenuEntry item;
            item.kind = LexiconMenuEntry::Kind::Command;
            item.commandId = *id;
            item.text = Unescape(rest.mid(secondTab + 1));
            Current().push_back(std::move(item));
            return;
        }
        if (head == u"separator") {
            LexiconMenuEntry separator;
            separator.kind = LexiconMenuEntry::Kind::Separator;
            Current().push_back(std::move(separator));
            return;
        }
        if (head == u"end") {
            // The popup already sits in its parent, so closing it only shortens the path.
            if (!m_open.empty()) {
                m_open.pop_back();
                return;
            }
            const unsigned int id = m_menu->id;
            if (menus.count(id) != 0)
                Problem(QStringLiteral("menu %1 given twice; the later menu counts").arg(id));
            // Moving the menu out leaves the optional engaged; without the reset the next "menu"
            // line would be reported as nested.
            menus[id] = std::move(*m_menu);
            m_menu.reset();
            return;
        }
        Problem(QStringLiteral("unknown line"));
    }

    // To be called after the last line. Popups still open need no closing, as they are already
    // part of the menu.
    void Finish(std::map<unsigned int, LexiconMenu>& menus)
    {
        if (!m_menu)
            return;
        // An unterminated menu at the end of the file is kept: every entry read so far is sound.
        Problem(QStringLiteral("menu %1 is not closed by \"end\"").arg(m_menu->id));
        menus[m_menu->id] = std::move(*m_menu);
        m_menu.reset();
    }

private:
    // Finds the list that takes the next entry by following m_open from the menu down: {0, 2}
    // leads to the children of the third child of the first entry. Needs an open menu, which Line
    // checks before it gets here.
    std::vector<LexiconMenuEntry>& Current()
    {
        std::vector<LexiconMenuEntry>* level = &m_menu->entries;
        for (const std::size_t index : m_open)
            level = &(*level)[index].children;
        return *level;
    }

    void Problem(const QString& what)
    {
        const QString line = QStringLiteral("%1:%2: %3").arg(m_source).arg(m_line).arg(what);
        LOG4CPLUS_WARN(Logger(), "language table " << line.toStdString());
        if (m_problems != nullptr)
            m_problems->append(line);
    }

    QString m_source;
    QStringList* m_problems;
    int m_line = 0;
    std::optional<LexiconMenu> m_menu;
    std::vector<std::size_t> m_open;  // child indexes from the menu down to the innermost open popup
};

}  // namespace

Lexicon Lexicon::Parse(const QString& text, const QString& source, QStringList* problems)
{
    Lexicon table;
    Parser parser(source, problems);
    QStringView view(text);
    // A mark left in place would join the head of the first line, and a "#" there would no longer
    // start a comment.
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    int number = 0;
    // Empty lines are kept by the split, so the count matches the line numbers of the file.
    for (QStringView line : view.split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        parser.Line(number, line, table.m_texts, table.m_menus);
    }
    parser.Finish(table.m_menus);
    return table;
}

std::optional<Lexicon> Lexicon::LoadFile(const QString& path, QStringList* problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString line = QStringLiteral("%1: cannot open: %2").arg(path, file.errorString());
        LOG4CPLUS_ERROR(Logger(), "language table " << line.toStdString());
        if (problems != nullptr)
            problems->append(line);
        return std::nullopt;
    }
    return Parse(QString::fromUtf8(file.readAll()), path, problems);
}

QString Lexicon::Text(unsigned int id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? QString() : it->second;
}

bool Lexicon::HasText(unsigned int id) const
{
    return m_texts.count(id) != 0;
}

// The pointer leads into this table's own map, so it must not be used after the table is gone.
const LexiconMenu* Lexicon::Menu(unsigned int id) const
{
    const auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

QString LexiconFileName(int language)
{
    switch (language) {
    case 0: return QStringLiteral("Lexipan.lang");
    case 1: return QStringLiteral("Lexipat.lang");
    case 2: return QStringLiteral("Lexipen.lang");
    default: return QString();
    }
}

}  // namespace platform
