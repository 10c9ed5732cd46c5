/*
 * Shows the folders and files of two configured roots and passes opened and dropped files on to
 * the host. A change in the tree runs through SelectFolder, which sets folder and mode, to
 * ShowFolder, which fills the list and restarts an active search. Sub-folders are read from disk
 * when a folder is first expanded or looked up. SetHost must come before OnInitialUpdate, which
 * makes the connections and loads the roots. The list's rows, the sort state and the search's hit
 * belong together, so code that moves rows also forgets the hit.
 */
#include "Shelfwalk/view/CliprackView.h"

#include "Shelfwalk/view/ShelfList.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace shelfwalk {

AIRVANE_IMPLEMENT_DYNCREATE(CliprackView, CRuntimeObject)

namespace {

log4cplus::Logger& Logger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.shelfwalk"));
    return logger;
}

// Folder item data: its folder, whether it lies under the material root, whether its sub-folders
// are listed yet.
constexpr int kPathRole = Qt::UserRole;
// Set on the two roots and handed down to each child, so the mode can be read from any item
// without walking up.
constexpr int kMaterialRole = Qt::UserRole + 1;
constexpr int kPopulatedRole = Qt::UserRole + 2;

constexpr int kNameColumnWidth = 300;
constexpr int kSizeColumnWidth = 85;

// The file system root already ends in a slash. With an empty name the result is the folder plus a
// slash, "/data/cg/", which FolderItem uses as a prefix.
QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Raises a counter for the length of a block and lowers it on any way out. A counter, unlike a
// flag, lets such blocks nest.
class QuietScope {
public:
    explicit QuietScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~QuietScope() { --m_depth; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    int& m_depth;
};

}  // namespace

// Creates the widgets only; texts and connections wait for OnInitialUpdate, when the host is
// known. The tree is added to the splitter before the right side, so sizes() gives the tree at 0
// and the list at 1. Qt's parents own the widgets.
CliprackView::CliprackView()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("ShelfwalkSplitter"));
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    m_folders = new QTreeWidget(m_splitter);
    m_folders->setObjectName(QStringLiteral("ShelfwalkFolders"));

    auto* right = new QWidget(m_splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 2, 0, 0);
    rightLayout->setSpacing(2);
    m_search = new QLineEdit(right);
    m_search->setObjectName(QStringLiteral("ShelfwalkSearch"));
    m_search->setClearButtonEnabled(true);
    rightLayout->addWidget(m_search, 0, Qt::AlignLeft);
    m_list = new ShelfList(right);
    m_list->setObjectName(QStringLiteral("ShelfwalkList"));
    rightLayout->addWidget(m_list, 1);
}

CliprackView::~CliprackView() = default;

// Without a host the text is empty, and PopulateRoots then falls back to the folder's name.
QString CliprackView::Text(unsigned int id) const
{
    return m_host ? m_host->LoadStringW(id) : QString();
}

// To be run once: a second run would connect the signals again, and each click would be handled
// twice.
void CliprackView::OnInitialUpdate()
{
    m_folders->setColumnCount(1);
    m_folders->header()->hide();
    m_folders->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_folders, &QTreeWidget::itemExpanded, this, &CliprackView::PopulateFolder);
    connect(m_folders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        // Clearing the tree reports a null current item, and a rebuild selects its folder itself;
        // neither may list anything from here.
        if (m_quiet > 0 || !current)
            return;
        // Expanding emits itemExpanded, which reads the sub-folders on the first visit.
        current->setExpanded(true);
        SelectFolder(current, QString());
    });

    m_list->setColumnCount(2);
    m_list->setHeaderLabels({Text(kNameColumnText), Text(kSizeColumnText)});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setColumnWidth(0, kNameColumnWidth);
    m_list->setColumnWidth(1, kSizeColumnWidth);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    m_list->header()->setSectionsClickable(true);
    // Only the arrow is switched on, not the widget's own sorting, which would compare sizes as
    // text and put "1,500 KB" before "2 KB". SortBy does the ordering.
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(0, Qt::AscendingOrder);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CliprackView::SortBy);
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this](int, int, int) { PlaceSearchBox(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { OnDoubleClicked(item); });
    connect(m_list, &ShelfList::Dropped, this, &CliprackView::OnDropped);

    m_search->setPlaceholderText(Text(kSearchPromptText));
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(18);
    searchFont.setBold(false);
    m_search->setFont(searchFont);
    connect(m_search, &QLineEdit::textChanged, this, &CliprackView::OnSearchTextChanged);
    PlaceSearchBox();

    // Keeps the share the designer dragged to: sizes 400 and 600 give 0.4, which the next resize
    // applies. The test for 0 avoids a division by zero.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int, int) {
        const QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            m_ratio = static_cast<double>(sizes.value(0)) / total;
    });

    // The folder tree is worked with the mouse; keys aimed at it, Enter, Escape and F3 are the view's.
    for (QObject* watched : {static_cast<QObject*>(m_folders), static_cast<QObject*>(m_list),
                             static_cast<QObject*>(m_search), static_cast<QObject*>(this)})
        watched->installEventFilter(this);

    // Comes after the connections, because expanding the first root reaches PopulateFolder through
    // itemExpanded.
    RefreshRoots();
    m_list->setFocus();
    ApplySplit();
}

void CliprackView::RefreshRoots()
{
    if (!m_host)
        return;
    // A folder never configured is the user's home folder, at start and at every refresh.
    m_captionRoot = RootFolder(m_host->GetCgFilesPath());
    m_materialRoot = RootFolder(m_host->GetMaterialPath());
    PopulateRoots();
}

// Rebuilds the tree from the two roots and ends at the caption root, so an earlier folder choice
// is not kept.
void CliprackView::PopulateRoots()
{
    {
        QuietScope quiet(m_quiet);
        m_folders->clear();
        // clear() has deleted the item this pointed to.
        m_folderItem = nullptr;
        const struct {
            const QString& folder;
            unsigned int label;
            bool material;
        } roots[] = {{m_captionRoot, kCaptionRootText, false}, {m_materialRoot, kMaterialRootText, true}};
        for (const auto& root : roots) {
            QString label = Text(root.label);
            // The root "/" has no directory name, so its path serves as the label.
            if (label.isEmpty()) {
                const QString dirName = QDir(root.folder).dirName();
                label = dirName.isEmpty() ? root.folder : dirName;
            }
            auto* item = new QTreeWidgetItem(m_folders, QStringList{label});
            item->setData(0, kPathRole, root.folder);
            item->setData(0, kMaterialRole, root.material);
            item->setIcon(0, m_icons.icon(QFileIconProvider::Folder));
            // Shows the expander before the sub-folders are read; PopulateFolder takes it away
            // when there are none.
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        m_folders->topLevelItem(0)->setExpanded(true);
    }
    QTreeWidgetItem* first = m_folders->topLevelItem(0);
    // Keeps setCurrentItem from listing the folder through the signal, so the direct call below
    // lists it exactly once.
    QuietScope quiet(m_quiet);
    m_folders->setCurrentItem(first);
    SelectFolder(first, QString());
}

// Reads one level of sub-folders the first time and does nothing afterwards, so both the expand
// signal and FolderItem may call it freely. The mark is set even when nothing was found; a folder
// created later appears once the roots are rebuilt.
void CliprackView::PopulateFolder(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kPopulatedRole).toBool())
        return;
    item->setData(0, kPopulatedRole, true);
    const QString folder = item->data(0, kPathRole).toString();
    const bool material = item->data(0, kMaterialRole).toBool();
    QFileInfoList subFolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(subFolders.begin(), subFolders.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive) < 0;
    });
    for (const QFileInfo& info : subFolders) {
        auto* child = new QTreeWidgetItem(item, QStringList{info.fileName()});
        child->setData(0, kPathRole, info.absoluteFilePath());
        child->setData(0, kMaterialRole, material);  // the root it lies under decides, never a label
        child->setIcon(0, m_icons.icon(QFileIconProvider::Folder));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (subFolders.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Walks down from a root, one path part per level, reading levels from disk as it goes. The first
// root containing the path decides: when both roots are the same folder, the caption root's item
// is returned.
QTreeWidgetItem* CliprackView::FolderItem(const QString& path)
{
    const QString wanted = QDir::cleanPath(path);
    for (int i = 0; i < m_folders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_folders->topLevelItem(i);
        const QString rootPath = item->data(0, kPathRole).toString();
        // The slash at the end of the prefix matters: "/data/cg2" must not count as lying under
        // "/data/cg".
        if (wanted != rootPath && !wanted.startsWith(Join(rootPath, QString())))
            continue;
        // For the root "/data/cg" the path "/data/cg/news/july" leaves "news" and "july"; the root
        // itself leaves no parts and is returned as it is.
        const QStringList parts = wanted.mid(rootPath.size()).split(u'/', Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            PopulateFolder(item);
            QTreeWidgetItem* next = nullptr;
            for (int j = 0; j < item->childCount() && !next; ++j)
                if (item->child(j)->text(0) == part)
                    next = item->child(j);
            if (!next)
                return nullptr;
            item = next;
        }
        return item;
    }
    return nullptr;
}

// The one place that changes folder, item and mode, so the three stay in step. A null item leaves
// the present list alone, as before any root was loaded.
void CliprackView::SelectFolder(QTreeWidgetItem* item, const QString& nameToSelect)
{
    if (!item)
        return;
    m_folderItem = item;
    m_folder = item->data(0, kPathRole).toString();
    m_mode = item->data(0, kMaterialRole).toBool() ? ListMode::Pictures : ListMode::Captions;
    ShowFolder(nameToSelect);
}

void CliprackView::ShowFolder(const QString& nameToSelect)
{
    m_list->clear();
    // The rows behind the old hit are gone; the search text itself stays.
    m_nameSearch.Forget();
    for (const FileEntry& entry : ListFolder(m_folder, m_mode)) {
        auto* item = new QTreeWidgetItem(m_list, QStringList{entry.name, SizeText(entry.size)});
        item->setIcon(0, m_icons.icon(QFileInfo(Join(m_folder, entry.name))));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // ListFolder delivers names in ascending order, so resetting the state and the arrow is
    // enough, without a sort.
    m_sortColumn = 0;
    m_sortAscending = true;
    m_list->header()->setSortIndicator(0, Qt::AscendingOrder);
    if (!nameToSelect.isEmpty()) {
        const QList<QTreeWidgetItem*> found = m_list->findItems(nameToSelect, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        if (!found.isEmpty()) {
            found.first()->setSelected(true);
            m_list->scrollToItem(found.first());
        }
    } else if (m_nameSearch.Active()) {
        // The fresh rows carry no mark to remove, hence -1. A search left in the box thus
        // continues in the newly chosen folder.
        MarkFound(-1, m_nameSearch.FindFirst(Names()));
    }
}

void CliprackView::SortBy(int column)
{
    // The same column turns the direction round, another one starts ascending. After a folder is
    // shown, the first click on the name column therefore sorts descending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    std::vector<ListRow> rows;
    QList<QTreeWidgetItem*> items;
    // Taking an item hands it over without deleting it. Rows leave from the end and are put in
    // front, so items keeps the old order and shares its indexes with rows.
    while (m_list->topLevelItemCount() > 0)
        items.prepend(m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1));
    for (QTreeWidgetItem* item : items)
        rows.push_back({item->text(0), item->text(1)});
    for (int index : SortOrder(rows, column, m_sortAscending))
        m_list->addTopLevelItem(items.at(index));
    m_list->header()->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Rows moved: an earlier hit no longer names its row.
    m_nameSearch.Forget();
}

QStringList CliprackView::Names() const
{
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        names << m_list->topLevelItem(i)->text(0);
    return names;
}

// Moves the highlight from the earlier hit to the new one; on a miss the old highlight stays. The
// earlier row is cleared first, so a hit on the same row ends up selected.
void CliprackView::MarkFound(int previous, int hit)
{
    if (hit < 0)
        return;
    if (previous >= 0 && previous < m_list->topLevelItemCount())
        m_list->topLevelItem(previous)->setSelected(false);
    QTreeWidgetItem* item = m_list->topLevelItem(hit);
    item->setSelected(true);
    // NoUpdate moves the current row without touching the selection, so rows the designer selected
    // stay selected.
    m_list->selectionModel()->setCurrentIndex(m_list->indexFromItem(item), QItemSelectionModel::NoUpdate);
    m_list->scrollToItem(item);
}

void CliprackView::OnSearchTextChanged(const QString& text)
{
    if (!text.isEmpty()) {
        // Read before FindFirst overwrites it, or the old highlight could not be removed.
        const int previous = m_nameSearch.Found();
        m_nameSearch.SetText(text);
        MarkFound(previous, m_nameSearch.FindFirst(Names()));
        return;
    }
    // SetText with an empty text forgets the hit, so it too is read first.
    const int previous = m_nameSearch.Found();
    if (previous >= 0 && previous < m_list->topLevelItemCount())
        m_list->topLevelItem(previous)->setSelected(false);
    m_nameSearch.SetText(QString());
    // Reads the folder from disk again, which also returns the list to name order.
    SelectFolder(m_folderItem, QString());
}

// Without an active search FindNext gives -1, and MarkFound then changes nothing.
void CliprackView::FindNextMatch()
{
    const int previous = m_nameSearch.Found();
    MarkFound(previous, m_nameSearch.FindNext(Names()));
}

void CliprackView::OnDoubleClicked(QTreeWidgetItem* item)
{
    if (!item || !m_host || m_mode != ListMode::Captions)
        return;
    const QString path = Join(m_folder, item->text(0));
    // The list is a snapshot, so the file may have been removed since it was filled.
    if (!QFileInfo(path).isFile()) {
        LOG4CPLUS_INFO(Logger(), "file browser: " << path.toStdString() << " is gone; nothing opened");
        return;
    }
    m_host->OnOpenFileRequest(path);
}

void CliprackView::OnDropped(const QString& name, const QPoint& globalPos)
{
    if (!m_host)
        return;
    const QString path = Join(m_folder, name);
    // Lives on the stack and is sent as an address, so a receiver must take what it needs before
    // SendMsg returns.
    CgDropInfo info;
    info.x = globalPos.x();
    info.y = globalPos.y();
    info.kind = DropKind(path);
    // A path that does not fit is not sent at all, rather than cut short to name some other file.
    if (!SetDropPath(info, path)) {
        LOG4CPLUS_ERROR(Logger(), "file browser: the path of " << name.toStdString() << " is too long to drop");
        return;
    }
    // The edit view decides by the point whether the drop is its own.
    m_host->SendMsg(DOC_EDIT_DROP_FILE, reinterpret_cast<long>(&info));
}

void CliprackView::ApplySplit()
{
    const int width = this->width();
    if (width <= 0)
        return;
    // The fraction is cut off on the left and the rest goes to the right: a width of 1001 at 0.3
    // gives 300 and 701, which add up to the full width.
    const int left = static_cast<int>(width * m_ratio);
    m_splitter->setSizes({left, width - left});
}

void CliprackView::PlaceSearchBox()
{
    const int nameWidth = m_list->columnWidth(0);
    // Follows the name column, 300 giving 295. Below 20 the width is fixed at 15, so the
    // subtraction cannot go negative.
    m_search->setFixedWidth(nameWidth < 20 ? 15 : nameWidth - 5);
}

// Splits by the stored ratio again, so both sides grow and shrink together.
void CliprackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplySplit();
}

// Sees key presses before the watched widgets do; returning true ends the event there.
bool CliprackView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Tested before the tree's general block, so F3 also works while the tree has the focus.
    if (key == Qt::Key_F3) {
        FindNextMatch();
        return true;
    }
    // Enter and Escape are swallowed for all watched widgets; for the tree the remaining keys are
    // too, so arrow keys do not change the folder.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || watched == m_folders)
        return true;
    return QWidget::eventFilter(watched, event);
}

}  // namespace shelfwalk
