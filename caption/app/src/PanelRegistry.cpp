/*
 * Loads the panel libraries, creates one frame from each and passes codes, colours and events on
 * to them. The shared state is m_entries, keyed by library name: LoadPanels fills it, CreatePanels
 * adds each library's frames and the target that receives its codes, and UnloadAll takes both away
 * again. The frames themselves belong to two separate lists, which DestroyPanels empties. Calls
 * such as Load, UnLoad and _DocProc run through Guarded, so an exception in one panel is logged
 * and the others go on. UnloadAll has to come before destruction, as DestroyPanels does not call
 * UnLoad.
 */
#include "Glyphos/PanelRegistry.h"

#include "Panekit/CDCBaseOutFrame.h"
#include "Panekit/PanelBus.h"
#include "Panes/PlugInModule.h"

#include <QFileInfo>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <string>

namespace glyphos {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("caption.app");
}

// Rethrowing is the way to look into an exception_ptr, which must not be null here. The second
// catch covers panels that throw something other than a std::exception.
std::string Describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// Runs one call into a panel; an exception is logged with the panel and the operation.
template <typename Call>
bool Guarded(const QString& panel, const std::string& operation, Call&& call)
{
    // The return value only tells whether the call came back without throwing. Results travel
    // through variables captured by the caller, which keep their starting value after an
    // exception.
    try {
        call();
        return true;
    } catch (...) {
        LOG4CPLUS_ERROR(Logger(), "panel " << panel.toStdString() << ": " << operation << " failed: "
                                           << Describe(std::current_exception()));
        return false;
    }
}

}  // namespace

const std::array<PanelLibrary, 6>& PanelLoadTable()
{
    static const std::array<PanelLibrary, 6> table{{
        {kPropwellPanel, 1023},
        {kFacemoldPanel, 1024},
        {kBranchlyPanel, 1025},
        {kShelfwalkPanel, 1028},
        {kPeekglyphPanel, 1026},
        {kDrawdeckPanel, 1027},
    }};
    return table;
}

// Gives 0 for a name outside the table; CreatePanel then uses an empty title.
unsigned int PanelTitleText(const QString& fileName)
{
    for (const PanelLibrary& library : PanelLoadTable())
        if (fileName == QLatin1String(library.fileName))
            return library.titleText;
    return 0;
}

QString PanelExitEventName(const QString& title, PanelModuleHandle module)
{
    // Only the low 32 bits of the handle go into the name, padded to eight digits: title "Preview"
    // and handle 0x7f12345678ab give "Preview_ExitEvent_0x345678ab".
    const auto low32 = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module));
    return QStringLiteral("%1_ExitEvent_0x%2").arg(title).arg(low32, 8, 16, QLatin1Char('0'));
}

PanelRegistry::PanelRegistry() = default;

PanelRegistry::~PanelRegistry()
{
    DestroyPanels();
}

// A library that is absent or fails to load is passed over and the rest still get their turn; the
// result counts those that were loaded.
int PanelRegistry::LoadPanels(const QString& programFolder)
{
    int loaded = 0;
    for (const PanelLibrary& library : PanelLoadTable()) {
        const QString fileName = QString::fromLatin1(library.fileName);
        const auto path = panes::PlugInLibraryPath(programFolder, fileName);
        if (!path)
            continue;  // the table's names always map
        if (!QFileInfo::exists(*path)) {
            // The font attributes and preview panels are outside panels: many installations lack them.
            LOG4CPLUS_INFO(Logger(), "panel " << fileName.toStdString() << " is not installed (no "
                                              << path->toStdString() << "); starting without it");
            continue;
        }
        QString error;
        PanelModuleHandle module = panes::OpenLibrary(*path, &error);
        if (module == nullptr) {
            LOG4CPLUS_ERROR(Logger(), "panel " << fileName.toStdString() << " cannot be loaded from "
                                               << path->toStdString() << ": " << error.toStdString());
            continue;
        }
        AddLibrary(fileName, module);
        ++loaded;
    }
    return loaded;
}

void PanelRegistry::AddLibrary(const QString& fileName, PanelModuleHandle module)
{
    // Adding the same name again replaces the module, the hook and the instances. A non-null
    // instances pointer marks the library as in use, which is what the other methods test; the
    // hook may be null.
    PanelEntry& entry = m_entries[fileName];
    entry.module = module;
    entry.hook = reinterpret_cast<DllPreTranslateMessageFn>(panes::FindExport(module, kDllPreTranslateMessageExport));
    entry.instances = std::make_unique<PanelInstances>();
}

int PanelRegistry::CreatePanels(CDCBaseOutFrame& host)
{
    long index = 0;
    int created = 0;
    // Panels are numbered in the order of m_entries, which need not be that of the load table.
    for (auto& [fileName, entry] : m_entries) {
        if (!entry.instances)
            continue;  // unloaded: no more panels from it
        CDCBaseInFrame* frame = CreatePanel(host, fileName, entry.module, index);
        ++index;  // used up whether or not the panel came to be
        // A failed creation leaves a null in the list, so whoever walks the frames has to test for
        // it.
        entry.instances->frames.push_back(frame);
        // During Load the panel may already have been set as target through SetEditTarget; that
        // choice is kept.
        if (entry.instances->target == nullptr)
            entry.instances->target = frame;
        if (frame != nullptr)
            ++created;
    }
    return created;
}

// Returns a started frame or null. The object has one owner throughout: first the local pointers,
// then m_ownedFrames, or m_failedFrames when Load throws.
CDCBaseInFrame* PanelRegistry::CreatePanel(CDCBaseOutFrame& host, const QString& fileName, PanelModuleHandle module,
                                           long index)
{
    const unsigned int titleText = PanelTitleText(fileName);
    const QString title = titleText != 0 ? host.LoadStringW(titleText) : QString();

    auto getClass = reinterpret_cast<GetPlugInRuntimeClassFn>(panes::FindExport(module, kGetPlugInRuntimeClassExport));
    if (getClass == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "panel " << fileName.toStdString() << " has no " << kGetPlugInRuntimeClassExport
                                           << "; no panel is created from it");
        return nullptr;
    }
    const CRuntimeClass* cls = nullptr;
    if (!Guarded(fileName, kGetPlugInRuntimeClassExport, [&] { cls = getClass(); }))
        return nullptr;
    // Checked before an object is made, so a library that exports some other class is turned away
    // without running its constructor.
    if (cls == nullptr || !cls->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame))) {
        LOG4CPLUS_ERROR(Logger(), "panel " << fileName.toStdString() << ": class "
                                           << (cls != nullptr && cls->m_lpszClassName ? cls->m_lpszClassName : "(none)")
                                           << " is not a panel frame; no panel is created from it");
        return nullptr;
    }
    std::unique_ptr<CRuntimeObject> object(cls->CreateObject());
    auto* frame = dynamic_cast<CDCBaseInFrame*>(object.get());
    if (frame == nullptr) {
        LOG4CPLUS_ERROR(Logger(), "panel " << fileName.toStdString() << ": its frame object cannot be created");
        return nullptr;
    }
    // Ownership moves from the base pointer to the frame pointer; without the release the object
    // would be deleted twice.
    object.release();
    std::unique_ptr<CDCBaseInFrame> owned(frame);

    // The event is stored before SetInfo, because the frame gets only a plain pointer to it. The
    // pointer stays good as the list grows, since each event is allocated on its own.
    m_exitEvents.push_back(std::make_unique<PanelExitEvent>(PanelExitEventName(title, module)));
    frame->SetInfo(index, fileName, title, module, m_exitEvents.back().get());

    // Tells the host which panel is starting while Load runs. Guarded swallows exceptions, so the
    // name is cleared after a failure as well.
    host.SetCreatingPanel(fileName);
    const bool loaded = Guarded(fileName, "Load", [&] { frame->Load(&host); });  // its result is not looked at
    host.SetCreatingPanel(QString());
    if (!loaded) {
        // It may have handed itself to the host already (the edit view announces itself): take it
        // back, and keep the object until the end, as its panes may point at it.
        auto& entry = m_entries[fileName];
        if (entry.instances && entry.instances->target == frame)
            entry.instances->target = nullptr;
        LOG4CPLUS_ERROR(Logger(), "panel " << fileName.toStdString() << " failed to start; the editor goes on without it");
        m_failedFrames.push_back(std::move(owned));
        return nullptr;
    }
    LOG4CPLUS_INFO(Logger(), "panel " << fileName.toStdString() << " started as panel " << index);
    m_ownedFrames.push_back(std::move(owned));
    return frame;
}

// A code for everyone answers 0, whatever the panels return. A code for one panel gives back that
// panel's result, or 0 when it has no target or throws.
int PanelRegistry::Route(int code, long value)
{
    const PanelRoute route = RoutePanelCode(code);
    switch (route.kind) {
    case PanelRoute::Kind::Everyone: {
        // Targets first, then the calls: a panel may send codes of its own meanwhile.
        std::vector<std::pair<QString, CDCBaseInFrame*>> targets;
        for (const auto& [fileName, entry] : m_entries)
            if (entry.instances && entry.instances->target != nullptr)
                targets.emplace_back(fileName, entry.instances->target);
        // The copied pointers hold even if a panel's call leads to UnloadAll, which itself
        // destroys no frame.
        for (const auto& [fileName, target] : targets)
            Guarded(fileName, "code " + std::to_string(code), [&] { target->_DocProc(code, value); });
        return 0;
    }
    case PanelRoute::Kind::One: {
        const QString fileName = QString::fromLatin1(route.fileName);
        const auto it = m_entries.find(fileName);  // never inserts
        if (it == m_entries.end() || !it->second.instances || it->second.instances->target == nullptr)
            return 0;
        CDCBaseInFrame* target = it->second.instances->target;
        int result = 0;
        Guarded(fileName, "code " + std::to_string(code), [&] { result = target->_DocProc(code, value); });
        return result;
    }
    default:
        return 0;
    }
}

// Accepts only a frame of the kDrawdeckPanel library; others are ignored. It replaces the earlier
// target, and can be called while the frame is still loading and not yet in the list of frames.
void PanelRegistry::SetEditTarget(CDCBaseInFrame* frame)
{
    if (frame == nullptr || frame->GetSysName() != QLatin1String(kDrawdeckPanel))
        return;
    const auto it = m_entries.find(frame->GetSysName());
    if (it == m_entries.end() || !it->second.instances)
        return;
    it->second.instances->target = frame;
}

// Reaches every frame of the libraries in use, not just the targets that Route serves.
void PanelRegistry::BroadcastStyleColor(std::uint32_t first, std::uint32_t second)
{
    for (const auto& [fileName, entry] : m_entries) {
        if (!entry.instances)
            continue;
        // Copied, so that a panel that changes the list during its call does not upset the loop.
        const std::vector<CDCBaseInFrame*> frames = entry.instances->frames;
        for (CDCBaseInFrame* frame : frames)
            if (frame != nullptr)
                Guarded(fileName, "SetStyleColor", [&] { frame->SetStyleColor(first, second); });
    }
}

// A second call finds the instances gone and does nothing. The entries, their modules and their
// hooks stay, so OfferEvent still calls the hooks afterwards.
void PanelRegistry::UnloadAll()
{
    for (auto& [fileName, entry] : m_entries) {
        // Taken out of the entry before the calls: from here on no code reaches these panels, also
        // not one that a panel sends while it unloads.
        std::unique_ptr<PanelInstances> instances = std::move(entry.instances);
        if (!instances)
            continue;
        for (CDCBaseInFrame* frame : instances->frames)
            if (frame != nullptr)
                Guarded(fileName, "UnLoad", [&] { frame->UnLoad(); });
    }
}

void PanelRegistry::DestroyPanels()
{
    // The instances hold plain pointers to the frames, so they go before the frames do.
    for (auto& [fileName, entry] : m_entries)
        entry.instances.reset();
    for (auto* list : {&m_ownedFrames, &m_failedFrames}) {
        while (!list->empty()) {
            // Taken out of the list before it is destroyed, so the list does not hold a frame that
            // is half gone. The last one created goes first.
            std::unique_ptr<CDCBaseInFrame> frame = std::move(list->back());
            list->pop_back();
            // Copied now, because the frame is no longer there to ask when Guarded logs a failure.
            const QString name = frame->GetSysName();
            Guarded(name, "destruction", [&] { frame.reset(); });
        }
    }
}

// Asks the hooks one after another; the first that claims the event ends the round, and later
// hooks do not see it. A hook that throws counts as not having claimed it.
bool PanelRegistry::OfferEvent(QObject* receiver, QEvent* event)
{
    for (const auto& [fileName, entry] : m_entries) {
        if (entry.hook == nullptr)
            continue;
        int result = 0;
        Guarded(fileName, kDllPreTranslateMessageExport, [&] { result = entry.hook(receiver, event); });
        // Only the low byte counts, as only it did in the hooks' first home.
        if ((result & 0xFF) != 0)
            return true;
    }
    return false;
}

QStringList PanelRegistry::Keys() const
{
    QStringList keys;
    for (const auto& [fileName, entry] : m_entries)
        keys.append(fileName);
    return keys;
}

// Looks up without inserting, so asking for an unknown name leaves the map as it is. The pointer
// is good only as long as the entry stays in the map.
const PanelEntry* PanelRegistry::Find(const QString& fileName) const
{
    const auto it = m_entries.find(fileName);
    return it == m_entries.end() ? nullptr : &it->second;
}

// Null covers three cases: an unknown library, one that has been unloaded, and one whose panel did
// not start.
CDCBaseInFrame* PanelRegistry::Target(const QString& fileName) const
{
    const PanelEntry* entry = Find(fileName);
    return entry != nullptr && entry->instances ? entry->instances->target : nullptr;
}

}  // namespace glyphos
