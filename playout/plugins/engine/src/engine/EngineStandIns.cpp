// STAND-INS, to be replaced. Minimal definitions of engine operations that belong to the on-air,
// command, file, as-run and backup sources (EngineOnAir.cpp, EngineCommands.cpp, EngineFiles.cpp,
// EngineAsRun.cpp, EngineBackup.cpp), which the worker threads, the list model and the sequencing
// already call. Each does the least that keeps the engine consistent; whoever writes the real
// operation deletes it here. Operations not listed here are declared and not defined yet.
#include "Cuefolio/engine/CQXLogicControl.h"

#include "EngineInternal.h"

#include "Vexmira/Vexmira.h"

#include <mutex>

// ---- on air --------------------------------------------------------------------------------------------

// The end of the clip that was switched to air: only an end of that clip ends the item.
void CQXLogicControl::media_file_end_dealer(_MEDIA_SINGAL_INFO* info)
{
    if (info == nullptr)
        return;
    {
        std::lock_guard lock(m_csSwitched);
        if (static_cast<int>(info->nEndIndex) != m_nSwitchedMediaId)
            return;
    }
    ReceiveEndEvent();
}

// Nothing is switched: the next item never goes on air.
int CQXLogicControl::PlayingPrgEndManage()
{
    return 0;
}

// Nothing is opened.
int CQXLogicControl::OpenProgram(ItemInfo /*item*/)
{
    return 0;
}

// Nothing is switched.
int CQXLogicControl::PlayingProgram(ItemInfo /*item*/)
{
    return 0;
}

void CQXLogicControl::PrgStartManage() {}
void CQXLogicControl::OpenCGFile(const QString& /*cgPath*/) {}
void CQXLogicControl::ClearCGFile() {}
void CQXLogicControl::MediaFileTimeCodeException(ItemInfo* /*onAir*/) {}
void CQXLogicControl::AutoTest_BeginEndSwitch(ItemInfo* /*onAir*/, int /*unused*/) {}
void CQXLogicControl::EditPlayingItemSwitch() {}

void CQXLogicControl::SetOnAirIndex(int row, std::uint32_t position)
{
    std::lock_guard lock(m_csOnAir);
    m_nOnAirIndex = row;
    m_nPlayPos = position;
}

void CQXLogicControl::RefreshOnAirNumber()
{
    const int number = GetDisplayNumber(m_nOnAirIndex.load());
    m_nOnAirNumber = m_nOnAirIndex.load() < 0 ? -1 : number;
    std::lock_guard lock(m_csOnAir);
    m_onAirInfo.number = m_nOnAirNumber.load();
}

// ---- commands --------------------------------------------------------------------------------------------

// Ignored, as a code the engine does not know.
int CQXLogicControl::DealPeekairMsg(int /*code*/, std::uint32_t /*value*/)
{
    return 1;
}

int CQXLogicControl::GetGlobalID()
{
    std::lock_guard lock(m_csGlobalId);
    if (IsBackup() && m_pStorage != nullptr)
        m_nGlobalId = m_pStorage->GetGlobalID();
    return m_nGlobalId;
}

void CQXLogicControl::SetGlobalID(int id)
{
    std::lock_guard lock(m_csGlobalId);
    m_nGlobalId = id;
    if (!IsBackup() && m_pStorage != nullptr)
        m_pStorage->SetGlobalID(id);
}

// ---- as-run ---------------------------------------------------------------------------------------------

// Nothing is written.
int CQXLogicControl::AnalyProgramBreakinfo(ItemInfo /*ending*/, ItemInfo /*starting*/, std::uint32_t /*breakPoint*/,
                                           int /*reason*/, int /*resumeSoleId*/)
{
    return 1;
}

// ---- machine roles ----------------------------------------------------------------------------------------

// The state is taken as it comes; nothing else of a role change happens.
int CQXLogicControl::SetMachineState(int state)
{
    const int before = m_nConsultState.exchange(state);
    return before == state ? 0 : 1;
}

void CQXLogicControl::SetPlayProgramMsg() {}
void CQXLogicControl::UpdateXmlPlayState(std::vector<ItemInfo>& /*items*/) {}

QString CQXLogicControl::GetConsultStateText(int state)
{
    switch (state) {
    case 0:
        return QString::fromUtf8("协商状态:无连接");
    case 1:
        return QString::fromUtf8("协商状态:协商中");
    case 2:
        return QString::fromUtf8("协商状态:主播");
    case 3:
        return QString::fromUtf8("协商状态:备播");
    default:
        return QString::fromUtf8("协商状态:未知");
    }
}
