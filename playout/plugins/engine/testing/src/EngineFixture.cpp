/*
 * Assembles the surroundings of one engine and takes them apart in reverse. The constructor sets
 * the card's clock mode, opens the host's channel, ties the wall clock to the pacer, and passes
 * both clocks and the pacer to the engine as its environment before handing it the store. The list
 * and date helpers then write the engine's own state under the engine's locks.
 */
#include "CuefolioTesting/EngineFixture.h"

#include "Corestead/card/PackedTimeCode.h"
#include "Vexmira/VexmiraTest.h"

namespace engine_test {

platform::LocalFileTime LocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    platform::LocalCalendarTime calendar;
    calendar.year = year;
    calendar.month = month;
    calendar.day = day;
    calendar.hour = hour;
    calendar.minute = minute;
    calendar.second = second;
    calendar.milliseconds = millisecond;
    // A calendar time that cannot be converted gives a default LocalFileTime instead of an error.
    return platform::LocalFileTimeFromCalendar(calendar).value_or(platform::LocalFileTime{});
}

ItemInfo MakeItem(int soleid, int playmode, std::uint32_t lengthMs, std::int32_t starttime, int enablestate, int fps)
{
    ItemInfo item;
    item.soleid = soleid;
    item.playmode = playmode;
    item.mediafps = fps;
    item.inpoint = 0;
    item.outpoint = static_cast<std::int32_t>(MsToTimeCode(lengthMs, fps));
    // With the in point at 0 the out point is also the whole length: 10000 ms at 25 fps is 250
    // frames for both.
    item.totallen = item.outpoint;
    item.breakpoint = 0;
    item.starttime = starttime;
    item.enablestate = enablestate;
    item.mediapath = QStringLiteral("MediaMain\\clip%1.mxf").arg(soleid);
    return item;
}

FakeSources::FakeSources() : m_missing(std::make_shared<QSet<QString>>())
{
    // The check holds its own reference to the set, so a copy of it stays valid after this object
    // is gone.
    auto missing = m_missing;
    playout::SetSourceAvailabilityCheck([missing](int, const QString& path) { return missing->contains(path) ? 0 : 1; });
}

FakeSources::~FakeSources()
{
    playout::SetSourceAvailabilityCheck({});
}

void FakeSources::SetMissing(const QString& path, bool missing)
{
    if (missing)
        m_missing->insert(path);
    else
        m_missing->remove(path);
}

EngineParts::EngineParts(platform::LocalFileTime clockStart, bool steppedCard)
    : folder(dir.path()), wall(clockStart), store(wall)
{
    if (steppedCard) {
        // The mode must be set before the channel is opened below.
        VexmiraTest_Reset();
        VexmiraTest_SetClockMode(NV_CLOCK_STEPPED);
    }
    host = std::make_unique<RecordingHostFrame>(folder);
    if (steppedCard)
        host->OpenProgramChannel();
    pacer.AttachWallClock(&wall);
    playout::EngineEnvironment env;
    env.steadyClock = &pacer.SteadyClock();
    env.wallClock = &wall;
    env.pacer = &pacer;
    engine = std::make_unique<CQXLogicControl>(env);
    engine->SetStorage(&store);
    engine->SetWorkPaths(folder, folder + QStringLiteral("/lists"));
    SetBaseDate(platform::OleDate::FromLocalFileTime(clockStart).DateOnly());
}

EngineParts::~EngineParts()
{
    // The engine goes first, while the host is still registered and the store, clocks and pacer
    // exist; the host then closes its channel before the card is reset.
    engine.reset();
    host.reset();
    VexmiraTest_Reset();
}

void EngineParts::SetList(std::vector<ItemInfo> items)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].index = static_cast<int>(i);
    // The store takes its copy before BuildGroups gets the address of this vector.
    store.SetItems(items);
    engine->ClearList();
    std::lock_guard lock(engine->m_csList);
    engine->BuildGroups(-1, &items, 0);
    engine->RenumberItems();
    engine->TimeCheck();
    engine->MarkTimedGroupGaps();
}

void EngineParts::SetBaseDate(platform::OleDate date)
{
    std::lock_guard lock(engine->m_csBaseDate);
    // Only the engine's date changes; the store keeps its own.
    engine->m_baseDate = date;
}

std::filesystem::path EngineParts::UseMediaFolder()
{
    const std::filesystem::path media = std::filesystem::path(folder.toStdString()) / "media";
    std::filesystem::create_directories(media);
    std::lock_guard lock(host->m_csConfig);
    host->m_strMediaDir = QString::fromStdString(media.string());
    return media;
}

void EngineParts::AdvanceCard(std::uint32_t frames)
{
    if (void* ch = host->m_card.GetProgramChannelHandle())
        VexmiraTest_AdvanceFrames(ch, frames);
}

}  // namespace engine_test
