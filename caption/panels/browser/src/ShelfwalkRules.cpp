/*
 * Turns folder contents, sizes and search text into plain values that the view can put on screen,
 * without touching a widget. ListFolder filters through ListsFile and returns entries already in
 * name order; SortOrder reads the numbers back from the texts SizeText wrote, so those two formats
 * must change together. NameSearch alone keeps state between calls, and its indexes are valid only
 * for the list of names last searched. The view has to call Forget whenever rows move or are
 * replaced.
 */
#include "Shelfwalk/ShelfwalkRules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace shelfwalk {

namespace {

// Keeps the dot: "a.b.PNG" gives ".png", and a file named just ".cg" counts as having that
// extension. A name without a dot gives an empty text, which matches no mode.
QString ExtensionFromLastDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

int CompareNames(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

}  // namespace

bool ListsFile(const QString& fileName, ListMode mode)
{
    const QString extension = ExtensionFromLastDot(fileName);
    if (mode == ListMode::Captions)
        return extension == QLatin1String(".cg");
    return extension == QLatin1String(".tga") || extension == QLatin1String(".png");
}

std::vector<FileEntry> ListFolder(const QString& folder, ListMode mode)
{
    std::vector<FileEntry> entries;
    if (folder.isEmpty())
        return entries;
    const QDir dir(folder);
    // On Unix QDir::System also brings in pipes, devices and broken links, which the isFile test
    // below drops again.
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : infos) {
        if (!info.isFile() || !ListsFile(info.fileName(), mode))
            continue;
        entries.push_back({info.fileName(), info.size()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FileEntry& a, const FileEntry& b) { return CompareNames(a.name, b.name) < 0; });
    return entries;
}

QString SizeText(std::int64_t bytes)
{
    // 1,536,000 / 1024 gives 1500; 500 bytes would give 0 and are raised to 1 below, so that only
    // an empty file reads "0 KB". Negative sizes count as 0.
    std::int64_t kilobytes = bytes <= 0 ? 0 : bytes / 1024;
    if (bytes > 0 && kilobytes == 0)
        kilobytes = 1;
    QString digits = QString::number(kilobytes);
    // Works from the right, so earlier insertions do not shift later places: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping at 0 avoids a leading comma for exactly three digits.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits + QStringLiteral(" KB");
}

std::int64_t SizeTextValue(const QString& text)
{
    QString digits = text;
    digits.remove(QStringLiteral(" KB"));
    digits.remove(u',');
    bool ok = false;
    const qlonglong value = digits.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

int DropKind(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot >= 0 && path.mid(dot + 1).compare(QLatin1String("cg"), Qt::CaseInsensitive) == 0)
        return kDropCaption;
    return kDropPicture;
}

QString RootFolder(const QString& configured)
{
    const QString trimmed = configured.trimmed();
    if (trimmed.isEmpty())
        return QDir::homePath();
    // cleanPath also resolves "." and "..": "/data/x/../cg/" gives "/data/cg". The view's prefix
    // test on paths relies on this form.
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

std::vector<int> SortOrder(const std::vector<ListRow>& rows, int column, bool ascending)
{
    std::vector<int> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Three-way result, negative, zero or positive, so that both directions can share it.
    auto compare = [&](int a, int b) -> int {
        if (column == 0)
            return CompareNames(rows[a].name, rows[b].name);
        if (column == 1) {
            const std::int64_t x = SizeTextValue(rows[a].sizeText);
            const std::int64_t y = SizeTextValue(rows[b].sizeText);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return 0;
    };
    // Equal rows keep their places in either direction.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? compare(a, b) < 0 : compare(a, b) > 0; });
    return order;
}

void NameSearch::SetText(const QString& text)
{
    m_text = text;
    m_active = !text.isEmpty();
    if (!m_active)
        Forget();
}

int NameSearch::Search(const QStringList& names, int from) const
{
    const QString wanted = m_text.toLower();
    for (int i = std::max(0, from); i < names.size(); ++i)
        if (names.at(i).toLower().contains(wanted))
            return i;
    return -1;
}

int NameSearch::FindFirst(const QStringList& names)
{
    if (!m_active)
        return -1;
    // A miss leaves the earlier hit and cursor in place.
    const int hit = Search(names, 0);
    if (hit >= 0)
        m_found = m_cursor = hit;
    return hit;
}

int NameSearch::FindNext(const QStringList& names)
{
    if (!m_active || names.isEmpty())
        return -1;
    // With the hit in the last of five rows the start is 0, and one pass covers the whole list.
    // From any other start a miss leads to a second pass from the top, which may find the current
    // hit again.
    int start = m_cursor + 1;
    if (start >= names.size())
        start = 0;
    m_cursor = start;
    int hit = Search(names, start);
    if (hit < 0 && start != 0)
        hit = Search(names, 0);  // wrap once
    if (hit >= 0)
        m_found = m_cursor = hit;
    return hit;
}

}  // namespace shelfwalk
