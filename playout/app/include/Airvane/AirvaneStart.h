#pragma once
// The start-up decisions of the playout program as pure functions: which run modes edit, which
// plug-ins start in which mode, the library table with its filter fan-out, the count-down text and
// the status panes per machine role. Kept apart from the windows so that each rule is tested alone.
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace airvane {

// RunMode 0 and 2 edit lists without playing them; every other value, -1 for a missing setting
// included, plays out.
bool IsEditRunMode(long runMode);

// The QSettings group that keeps the window state of this run mode.
QString RegistryBase(long runMode);

// The eleven flags of CDCBaseOutFrame::LoadAllPlugIn for the frame's (clamped) run mode 0 to 3:
// Cliprack, Peekair, Peekreel, Capsway, Peekfeed 1 to 4, Clockrun, Dupliq, Cuefolio. A mode outside
// 0 to 3 starts nothing.
std::array<int, 11> PlugInStartFlags(int frameRunMode);

// One row of the program's plug-in library table, in loading order.
struct PlugInLibraryEntry {
    const char* fileName;   // "<Name>.dll", opened as plugin/<Name>.so (the settings library: linked)
    bool plugInFolder;      // false: the settings library, linked into the program
    bool looksUpFilter;     // whether DllPreTranslateMessage is looked up
    int fanOutPlace;        // 1..10, order in which the filter is offered; 0 never offered
    int frameSlot;          // index into CDCBaseOutFrame::m_hPlugInModule, -1 not handed over
};

inline constexpr int kPlugInLibraryCount = 12;
const std::array<PlugInLibraryEntry, kPlugInLibraryCount>& PlugInLibraryTable();

// The programme count-down text of `seconds` in the interface language (0 Simplified Chinese,
// 1 Traditional Chinese, 2 English); empty for another language.
QString CountDownText(int language, int seconds);

// What the status panes 4 (role) and 5 (link) show for a consult result: indexes into
// CDCBaseOutFrame::m_strStatusText, and whether pane 5 is painted in the warning colour.
struct RolePanes {
    int roleText;
    int linkText;
    bool linkWarning;
};
RolePanes RolePanesFor(int consultResult);

// The default-layout commands a run mode does not offer: 10102 and 10103 in mode 0, 10104 in
// mode 1; modes 2 and 3 offer all three.
std::vector<unsigned int> HiddenLayoutCommands(long runMode);

// The About box's text: the product line (texts entry 21), the version line (entry 22, then the
// product version up to its last "." and the build number of `revision`), the copyright (entry 23).
QString AboutText(const QString& product, const QString& versionLabel, const QString& copyright,
                  const QString& productVersion, const std::string& revision);

// The load-list request accepts only an existing regular ".ply" file inside the list folder (after
// every link is resolved). The canonical path when accepted; nullopt and the reason otherwise.
std::optional<QString> AcceptLoadListPath(const QString& listFolder, const QString& path, QString* reason);

}  // namespace airvane
