#pragma once
// Interface texts of one language, keyed by the text numbers the programs use, and the menus built
// from them. One table file per language lives beside the program:
//
//   Lexipan.lang  Simplified Chinese (Language 0)
//   Lexipat.lang  Traditional Chinese (Language 1)
//   Lexipen.lang  English (Language 2)
//
// File format (UTF-8, LF or CRLF line ends; a UTF-8 byte-order mark is skipped):
//   # comment, and blank lines, are ignored
//   10010<TAB>text            a text; "\t", "\n", "\\" in the text are escapes
//   menu<TAB>10100            starts menu 10100
//   popup<TAB>text            opens a sub-menu of the current menu or sub-menu
//   item<TAB>32771<TAB>text   a command entry with its command number
//   separator                 a separator line
//   end                       closes the innermost open popup, or the menu itself
// A malformed line is reported (file and line number) and skipped; the rest of the file still counts.
// A number given twice keeps the later text.
//
// A loaded table is immutable: any thread may read it.
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace platform {

// One entry of a menu: a command, a separator or a sub-menu.
struct LexiconMenuEntry {
    enum class Kind { Invalid = 0, Command, Separator, Popup };
    Kind kind = Kind::Invalid;
    QString text;
    unsigned int commandId = 0;               // Command only
    std::vector<LexiconMenuEntry> children;   // Popup only
};

struct LexiconMenu {
    unsigned int id = 0;
    std::vector<LexiconMenuEntry> entries;
};

class Lexicon {
public:
    // An empty table: every lookup misses.
    Lexicon() = default;

    // Reads a table file. nullopt when the file cannot be opened; `problems` (optional) receives
    // one line per malformed line that was skipped, and the opening failure.
    static std::optional<Lexicon> LoadFile(const QString& path, QStringList* problems = nullptr);

    // Parses table text (the file format above); `source` names it in problem reports.
    static Lexicon Parse(const QString& text, const QString& source, QStringList* problems = nullptr);

    // The text of that number; empty (null) when the table has none.
    QString Text(unsigned int id) const;
    bool HasText(unsigned int id) const;
    std::size_t TextCount() const noexcept { return m_texts.size(); }

    // The menu of that number, or null when the table has none.
    const LexiconMenu* Menu(unsigned int id) const;

private:
    std::map<unsigned int, QString> m_texts;
    std::map<unsigned int, LexiconMenu> m_menus;
};

// The table file name for a `Language` value (0, 1, 2); empty for any other value.
QString LexiconFileName(int language);

}  // namespace platform
