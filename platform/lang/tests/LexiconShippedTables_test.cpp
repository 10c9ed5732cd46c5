// The shipped tables against the text numbers the programs ask for. A number a table lacks is not
// an error anywhere at run time: the lookup answers an empty text, and the operator sees an empty
// column header, tooltip or message box. So the numbers the code uses are listed here, by hand from
// the code, and every table must hold a text for each.
#include "Lexicon/Lexicon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using platform::Lexicon;

namespace {

struct TextRange {
    unsigned int first;
    unsigned int last;
    const char* user;  // who asks for these numbers
};

// Keep in step with the lookups: a new text number in the code belongs here.
constexpr TextRange kUsedTexts[] = {
    {1018, 1019, "caption editor object tree: filled rectangle and ellipse labels"},
    {7001, 7002, "caption editor file browser: root labels"},
    {7004, 7006, "caption editor file browser: search prompt, list columns"},
    {8000, 8001, "caption editor object tree: page node, pane name"},
    {10000, 10001, "host frame: window titles"},
    {10010, 10017, "host frame: pane captions"},
    {10111, 10122, "play log: column titles"},
    {10123, 10127, "play log: page texts"},
    {10130, 10142, "play log: break types 0 to 12"},
    {10200, 10205, "host frame: status bar"},
    {10300, 10303, "host frame: media root names"},
    {10400, 10405, "host frame: start-up and exit messages"},
    {10500, 10504, "host frame: About dialog"},
    {13001, 13025, "media copy: panel"},
    {13030, 13041, "media copy: copy errors"},
    {16010, 16011, "caption plug-in: station logo page"},
    {16012, 16014, "caption plug-in: corner-logo pages"},
    {16015, 16020, "caption plug-in: clock dialog"},
    {16021, 16029, "caption plug-in: static text page, content types"},
    {16030, 16034, "caption plug-in: crawl pages (show, directions, list repeat and interval)"},
    {16035, 16040, "caption plug-in: roll pages"},
    {16041, 16043, "caption plug-in: crawl pages (direction, speed, item interval)"},
    {16044, 16052, "caption plug-in: labels the layer dialogs share, Apply"},
    {16053, 16057, "caption plug-in: content-list grid headings, add and delete"},
    {16058, 16058, "caption plug-in: static text page"},
    {16059, 16061, "caption plug-in: crawl pages (start and end time), grid count heading"},
    {16062, 16062, "caption plug-in: corner-logo grid, duration column"},
    {16067, 16074, "caption plug-in: countdown dialog"},
    {17000, 17008, "playlist view: button tooltips, open dialog title"},
    {17010, 17011, "playlist view: font button tooltips"},
    {17012, 17017, "play-mode names (grid, list files, play log)"},
    {17018, 17021, "playlist grid: audio channel names"},
    {17022, 17022, "playlist grid: column headers"},
    {17024, 17037, "playlist grid: row menu"},
    {17038, 17040, "playlist grid: next-list clip text, source name prefixes"},
    {17041, 17066, "playlist: questions, messages, labels, menu, dialog titles, units"},
    {17068, 17074, "playlist: save-as title, emergency item, screen lock, separator"},
    {17119, 17121, "playlist view: undo, fetch and send tooltips"},
    {17122, 17130, "playlist link notices"},
    {17133, 17136, "playlist grid: count-down menu"},
    {17137, 17141, "playlist: notices"},
    {17145, 17148, "playlist: unlock dialog, load progress"},
    {19000, 19047, "settings dialog"},
    {19049, 19050, "settings dialog: row problems"},
    {19052, 19052, "settings dialog: switcher test"},
    {19055, 19060, "settings dialog: buttons and notices"},
    {19062, 19064, "settings dialog: emergency source"},
    {19072, 19095, "settings dialog: default rows, copy page, options"},
};

// CDCBaseOutFrame::LoadStringW keeps at most this many characters of a text.
constexpr int kFrameTextLimit = 99;

std::vector<Lexicon> ShippedTables()
{
    const QString folder = QStringLiteral(AIRVANE_SOURCE_DIR "/data/");
    std::vector<Lexicon> tables;
    for (int language = 0; language < 3; ++language) {
        auto table = Lexicon::LoadFile(folder + platform::LexiconFileName(language));
        EXPECT_TRUE(table.has_value()) << language;
        tables.push_back(table ? std::move(*table) : Lexicon());
    }
    return tables;
}

std::string Where(int language, unsigned int id)
{
    return platform::LexiconFileName(language).toStdString() + " text " + std::to_string(id);
}

}  // namespace

TEST(LexiconShippedTables, HoldEveryTextTheProgramsAskFor)
{
    const std::vector<Lexicon> tables = ShippedTables();
    for (const TextRange& range : kUsedTexts)
        for (unsigned int id = range.first; id <= range.last; ++id)
            for (int language = 0; language < 3; ++language)
                EXPECT_FALSE(tables[static_cast<std::size_t>(language)].Text(id).isEmpty())
                    << Where(language, id) << " is missing (" << range.user << ")";
    for (int language = 0; language < 3; ++language)
        EXPECT_NE(tables[static_cast<std::size_t>(language)].Menu(10100), nullptr) << language;
}

TEST(LexiconShippedTables, TextsFitWhatTheFrameKeeps)
{
    const std::vector<Lexicon> tables = ShippedTables();
    for (const TextRange& range : kUsedTexts)
        for (unsigned int id = range.first; id <= range.last; ++id)
            for (int language = 0; language < 3; ++language)
                EXPECT_LE(tables[static_cast<std::size_t>(language)].Text(id).size(), kFrameTextLimit)
                    << Where(language, id) << " would be cut";
}

// Texts whose form the code relies on, beyond being present.
TEST(LexiconShippedTables, TextsKeepTheFormTheirUsersNeed)
{
    const std::vector<Lexicon> tables = ShippedTables();
    for (int language = 0; language < 3; ++language) {
        const Lexicon& t = tables[static_cast<std::size_t>(language)];
        SCOPED_TRACE(platform::LexiconFileName(language).toStdString());

        // The grid takes its thirteen column headers from one text split at ";".
        const QStringList headers = t.Text(17022).split(u';');
        ASSERT_EQ(headers.size(), 13);
        for (const QString& header : headers)
            EXPECT_FALSE(header.trimmed().isEmpty());

        // An edited cell is turned back into its value by comparing the text with these names, so
        // two equal names would store the wrong play mode or audio channel.
        for (const auto& [first, last] : {std::pair{17012u, 17017u}, std::pair{17018u, 17021u}}) {
            std::set<QString> names;
            for (unsigned int id = first; id <= last; ++id)
                names.insert(t.Text(id));
            EXPECT_EQ(names.size(), last - first + 1) << first << "-" << last;
        }

        // The row menu tells a switcher row from a capture row by these prefixes of the name.
        const QString capture = t.Text(17039), switcher = t.Text(17040);
        EXPECT_FALSE(capture.startsWith(switcher));
        EXPECT_FALSE(switcher.startsWith(capture));
    }
}
