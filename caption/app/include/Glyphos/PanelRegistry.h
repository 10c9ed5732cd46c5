#pragma once
// The caption editor's panel registry: the panel libraries the program loaded, keyed by file name
// ("Drawdeck.dll") in case-sensitive UTF-16 order, and for each the panel frames created from it and
// the one that receives the codes of its range (its target). Loading, creation, routing of the bus,
// the edit view's target, the colour broadcast, unloading and the key and mouse hooks all run over it.
//
// Registry order (the key order) is the order of creation, broadcasts and hooks: Branchly, Drawdeck,
// Facemold, Peekglyph, Propwell, Shelfwalk; it differs from the load order.
//
// A library that does not load has no entry. A library without the factory, or whose factory gives a
// class that is no panel, or whose panel throws in Load, keeps its entry and hook, with no frame and
// no target. Libraries stay loaded for the life of the process; the registry owns the frames and the
// exit events, and deletes the frames only in DestroyPanels (or its destructor), never while the bus
// runs.
//
// GUI thread only. An exception from a panel (its Load, UnLoad, _DocProc, SetStyleColor or hook) is
// caught and logged here, naming the panel; it never reaches the caller.
#include "Panekit/CDCBaseInFrame.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <vector>

class CDCBaseOutFrame;

namespace glyphos {

// One row of the load table: a panel library and the number of its title text.
struct PanelLibrary {
    const char* fileName;
    unsigned int titleText;
};

// The six panel libraries in load order: Propwell, Facemold, Branchly, Shelfwalk, Peekglyph, Drawdeck.
const std::array<PanelLibrary, 6>& PanelLoadTable();
// The title text number of a panel file name (compared case-sensitively); 0 for a name not in the
// table (its title is empty).
unsigned int PanelTitleText(const QString& fileName);

struct PanelInstances {
    std::vector<CDCBaseInFrame*> frames;  // in creation order; null where creation failed
    CDCBaseInFrame* target = nullptr;     // receives the codes of the library's range
};

struct PanelEntry {
    PanelModuleHandle module = nullptr;
    DllPreTranslateMessageFn hook = nullptr;
    std::unique_ptr<PanelInstances> instances;  // null after unloading
};

class PanelRegistry {
public:
    PanelRegistry();
    ~PanelRegistry();
    PanelRegistry(const PanelRegistry&) = delete;
    PanelRegistry& operator=(const PanelRegistry&) = delete;

    // Loads the libraries of the load table from "<programFolder>/plugin/" by full path. A missing
    // one is an INFO line, one that fails to load an ERROR naming it; the others load. Returns how
    // many loaded.
    int LoadPanels(const QString& programFolder);
    // Registers an already loaded library under a file name (LoadPanels does this for each one).
    void AddLibrary(const QString& fileName, PanelModuleHandle module);

    // Creates one panel from each library in registry order, with indexes counted from 0 (a failed
    // creation uses up its index): exit event, SetInfo, Load (host). Titles are the host's texts.
    // Returns how many panels were created.
    int CreatePanels(CDCBaseOutFrame& host);

    // The bus: codes 1001-1236 to every target in registry order, the other ranges to their one
    // library's target, the rest to nobody. Returns the one receiver's answer (0 for a broadcast, a
    // dropped code, or a receiver that threw).
    int Route(int code, long value);
    // The edit view announcing its frame: it becomes the target of "Drawdeck.dll" (case-sensitive);
    // any other frame is ignored.
    void SetEditTarget(CDCBaseInFrame* frame);
    // SetStyleColor on every frame, in registry order.
    void BroadcastStyleColor(std::uint32_t first, std::uint32_t second);
    // UnLoad on every frame, registry order, then creation order; afterwards no entry has frames or a
    // target, so later codes reach nobody. The frames themselves stay until DestroyPanels.
    void UnloadAll();
    // Deletes the panel frames (after UnloadAll; the host calls it while its panes still exist).
    void DestroyPanels();

    // Offers a key, mouse or command event to the libraries' hooks in registry order; true as soon as
    // one answers with a nonzero low byte.
    bool OfferEvent(QObject* receiver, QEvent* event);

    // ---- Queries -----------------------------------------------------------------------------------
    QStringList Keys() const;
    const PanelEntry* Find(const QString& fileName) const;
    CDCBaseInFrame* Target(const QString& fileName) const;

private:
    CDCBaseInFrame* CreatePanel(CDCBaseOutFrame& host, const QString& fileName, PanelModuleHandle module,
                                long index);

    std::map<QString, PanelEntry> m_entries;  // QString's operator< compares UTF-16 units
    std::vector<std::unique_ptr<CDCBaseInFrame>> m_ownedFrames;
    std::vector<std::unique_ptr<CDCBaseInFrame>> m_failedFrames;  // created, but their Load threw
    std::vector<std::unique_ptr<PanelExitEvent>> m_exitEvents;
};

// "<title>_ExitEvent_0x<the module's low 32 bits, eight lower-case hex digits>".
QString PanelExitEventName(const QString& title, PanelModuleHandle module);

}  // namespace glyphos
