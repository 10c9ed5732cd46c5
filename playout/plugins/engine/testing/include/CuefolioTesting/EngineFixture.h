#pragma once
// The pieces an engine test starts from: a temporary program folder, the recording host frame with
// the software card's program channel on the stepped clock, a manual wall clock for the play clock,
// the recording store on it, the stepped pacer moving both, and the engine on all of them. The
// engine's workers start only when the test calls InitHandle.
#include "CuefolioTesting/RecordingHostFrame.h"
#include "CuefolioTesting/RecordingStore.h"
#include "CuefolioTesting/SteppedEnginePacer.h"

#include "Cuefolio/engine/CQXLogicControl.h"
#include "Cuefolio/groups/GroupCodes.h"
#include "Cuefolio/helpers/ListHelpers.h"

#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace engine_test {

// A local wall time as the manual clocks take it.
platform::LocalFileTime LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                  int millisecond = 0);

// An item of `lengthMs` at `fps` (the list counts 40 ms more per item), as the list makes them.
ItemInfo MakeItem(int soleid, int playmode, std::uint32_t lengthMs = 10'000, std::int32_t starttime = 0,
                  int enablestate = 0, int fps = 25);

// Answers the source check from a set of missing paths while it lives.
class FakeSources {
public:
    FakeSources();
    ~FakeSources();
    FakeSources(const FakeSources&) = delete;
    FakeSources& operator=(const FakeSources&) = delete;
    void SetMissing(const QString& path, bool missing = true);

private:
    std::shared_ptr<QSet<QString>> m_missing;
};

struct EngineParts {
    // `clockStart` is the play clock's first reading; the base date is its day unless set.
    explicit EngineParts(platform::LocalFileTime clockStart = LocalTime(2026, 3, 2, 10, 0, 0),
                         bool steppedCard = true);
    ~EngineParts();
    EngineParts(const EngineParts&) = delete;
    EngineParts& operator=(const EngineParts&) = delete;

    // The engine's list becomes these items (rows in order), regrouped and timed as a load does.
    void SetList(std::vector<ItemInfo> items);
    void SetBaseDate(platform::OleDate date);
    // Advances the stepped card's channel by frames (no-op without a channel).
    void AdvanceCard(std::uint32_t frames);
    // <folder>/media, made and set as the host's media folder, where the list's "MediaMain\" clips are.
    std::filesystem::path UseMediaFolder();

    QTemporaryDir dir;
    QString folder;  // the program folder (dir's path)
    FakeSources sources;
    std::unique_ptr<RecordingHostFrame> host;
    platform::ManualWallClock wall;
    RecordingStore store;
    SteppedEnginePacer pacer;
    std::unique_ptr<CQXLogicControl> engine;
};

}  // namespace engine_test
