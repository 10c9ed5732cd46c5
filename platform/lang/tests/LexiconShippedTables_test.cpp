// The shipped tables against the text numbers the programs ask for. A number a table lacks is not
// an error anywhere at run time: the lookup answers an empty text, and the operator sees an empty
// column header, tooltip or message box. So the numbers the code uses are listed here, by hand from
// the code, and every table must hold a text for each.
#include "Lexicon/Lexicon.h"

#include <gtest/gtest.h>

#include <functional>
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
    {5000, 5032, "caption editor attributes panel: labels, lists, grid headers, empty-list question"},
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
    {14001, 14008, "input preview: labels, signal states, tab"},
    {15001, 15014, "media preview: toolbar labels, open failure, tab"},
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
    {18001, 18009, "output preview: toolbar labels, tab, pause question"},
    {19000, 19047, "settings dialog"},
    {19049, 19050, "settings dialog: row problems"},
    {19052, 19052, "settings dialog: switcher test"},
    {19055, 19060, "settings dialog: buttons and notices"},
    {19062, 19064, "settings dialog: emergency source"},
    {19072, 19095, "settings dialog: default rows, copy page, options"},
    {31001, 31009, "caption editor edit view: default contents, questions and notices"},
    {31011, 31016, "caption editor edit view: context menu, multi-line default"},
};

// The caption editor's own tables, in its run folder Glyphos/.
constexpr TextRange kEditorTexts[] = {
    {1000, 1000, "caption editor: window title"},
    {1010, 1016, "caption editor: tool palette labels"},
    {1020, 1021, "caption editor: tool palette labels"},
    {1023, 1028, "caption editor: panel titles"},
    {1029, 1039, "caption editor: settings dialog and about box"},
    {1041, 1042, "caption editor: layout saving"},
    {1018, 1019, "caption editor object tree: filled rectangle and ellipse labels"},
    {7001, 7002, "caption editor file browser: root labels"},
    {7004, 7006, "caption editor file browser: search prompt, list columns"},
    {8000, 8001, "caption editor object tree: page node, pane name"},
};

// CDCBaseOutFrame::LoadStringW keeps at most this many characters of a text.
constexpr int kFrameTextLimit = 99;

std::vector<Lexicon> ShippedTables(const char* subfolder = "")
{
    const QString folder = QStringLiteral(AIRVANE_SOURCE_DIR "/data/") + QString::fromLatin1(subfolder);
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

TEST(LexiconShippedTables, TheCaptionEditorsTablesHoldItsTextsAndMenu)
{
    const std::vector<Lexicon> tables = ShippedTables("Glyphos/");
    for (const TextRange& range : kEditorTexts)
        for (unsigned int id = range.first; id <= range.last; ++id)
            for (int language = 0; language < 3; ++language) {
                const QString text = tables[static_cast<std::size_t>(language)].Text(id);
                EXPECT_FALSE(text.isEmpty()) << "Glyphos/" << Where(language, id) << " is missing (" << range.user << ")";
                EXPECT_LE(text.size(), kFrameTextLimit) << "Glyphos/" << Where(language, id) << " would be cut";
            }
    for (int language = 0; language < 3; ++language) {
        const platform::LexiconMenu* menu = tables[static_cast<std::size_t>(language)].Menu(102);
        ASSERT_NE(menu, nullptr) << language;
        std::set<unsigned int> commands;
        const std::function<void(const std::vector<platform::LexiconMenuEntry>&)> collect =
            [&](const std::vector<platform::LexiconMenuEntry>& entries) {
                for (const platform::LexiconMenuEntry& entry : entries) {
                    if (entry.kind == platform::LexiconMenuEntry::Kind::Command)
                        commands.insert(entry.commandId);
                    collect(entry.children);
                }
            };
        collect(menu->entries);
        EXPECT_EQ(commands, (std::set<unsigned int>{40011, 40012, 40013, 40014, 40015, 40016, 40017, 40018})) << language;
    }
}
