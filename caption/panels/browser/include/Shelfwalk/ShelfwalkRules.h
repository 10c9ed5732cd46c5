#pragma once
// The file browser's rules without widgets: which files a folder lists in which mode, the size
// texts, the kind a dropped file is sent as, the list's sort order and the name search.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace shelfwalk {

inline constexpr unsigned int kCaptionRootText = 7001;
inline constexpr unsigned int kMaterialRootText = 7002;
inline constexpr unsigned int kSearchPromptText = 7004;
inline constexpr unsigned int kNameColumnText = 7005;
inline constexpr unsigned int kSizeColumnText = 7006;

// What a folder lists: caption packages under the caption root, pictures under the material root.
// The mode follows the root the folder lies under, never the root's label.
enum class ListMode { Captions = 0, Pictures = 1 };

// Kinds a drop carries to the edit view.
inline constexpr int kDropCaption = 0;
inline constexpr int kDropPicture = 3;

struct FileEntry {
    QString name;
    std::int64_t size = 0;  // bytes
};

// True when the mode lists a file of that name: from its last "." on, in any letter case, ".cg" for
// captions, ".tga" and ".png" for pictures.
bool ListsFile(const QString& fileName, ListMode mode);
// The plain files of a folder the mode lists (hidden ones too; no folders), by name in any letter
// case. Nothing for a folder that cannot be read.
std::vector<FileEntry> ListFolder(const QString& folder, ListMode mode);
// Kilobytes rounded down, except that 1 to 1023 bytes give 1; groups of three digits split by ",";
// then " KB". 1,536,000 bytes give "1,500 KB". Sizes of any length (64 bits).
QString SizeText(std::int64_t bytes);
// The number a size text stands for, for sorting: "1,500 KB" gives 1500; 0 for anything else.
std::int64_t SizeTextValue(const QString& text);
// The drop kind of a path: a caption package when the text after its last "." is "cg" in any letter
// case, else a picture.
int DropKind(const QString& path);
// A configured root as the browser uses it: the user's home folder when none is configured, else the
// folder without a trailing separator (except the file system root).
QString RootFolder(const QString& configured);

// The list's sort: column 0 names in any letter case, column 1 sizes as numbers; other columns keep
// the order. Returns the row order (indexes into `rows`), stable, ascending or descending.
struct ListRow {
    QString name;
    QString sizeText;
};
std::vector<int> SortOrder(const std::vector<ListRow>& rows, int column, bool ascending);

// The search box's search over the listed names: the first name containing the text in any letter
// case; F3 moves on from the last hit, wrapping to the top once.
class NameSearch {
public:
    bool Active() const { return m_active; }
    QString Text() const { return m_text; }
    int Found() const { return m_found; }

    // Starts (non-empty text) or ends the search. Ending forgets the hit.
    void SetText(const QString& text);
    // The first match from the top, or -1; it becomes the hit and the cursor.
    int FindFirst(const QStringList& names);
    // The next match after the cursor (from the top past the end), then once more from the top; -1
    // when none, and the hit stays.
    int FindNext(const QStringList& names);
    // The list was filled again: the hit no longer points at anything.
    void Forget() { m_found = -1; m_cursor = 0; }

private:
    int Search(const QStringList& names, int from) const;

    bool m_active = false;
    QString m_text;
    int m_found = -1;
    int m_cursor = 0;
};

}  // namespace shelfwalk
