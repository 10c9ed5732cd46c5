#pragma once
// A render link for layer tests: records every command with the descriptor staged at the time,
// keeps the last list written into a block of its own, and fails on request (no block, a failed
// transfer, a refusal by the service).
#include "Capsway/link/ICgRenderLink.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace capsway::testing {

class RecordingRenderLink : public ICgRenderLink {
public:
    struct Command {
        int index = -1;
        Logo_Update_Param staged;     // the update staging at the time of the command
        std::int32_t showLogoId = 0;  // the show staging
        std::int32_t showVisible = 0;
        int listWritesBefore = 0;     // lists written before this command
    };

    Logo_Update_Param& LayerStaging() override { return m_staging; }
    void SetShowStaging(std::int32_t logoId, std::int32_t visible) override
    {
        m_showLogoId = logoId;
        m_showVisible = visible;
    }
    int SendCommand(int index) override
    {
        commands.push_back(Command{index, m_staging, m_showLogoId, m_showVisible, listWrites});
        int sent = 0;
        if (!sendResults.empty()) {
            sent = sendResults.front();
            sendResults.pop_front();
        }
        int status = 0;
        if (!replyStatuses.empty()) {
            status = replyStatuses.front();
            replyStatuses.pop_front();
        }
        m_lastStatus = sent == 0 ? status : -1;
        return sent;
    }
    int LastReplyStatus() const override { return m_lastStatus; }
    capsway::ContentListWrite WriteContentList(const Obj_TimeControl& list) override
    {
        if (noBlock)
            return capsway::ContentListWrite::NoBlock;
        const std::size_t bytes = figmora::ContentListBlockBytes(list);
        if (bytes > kContentListBlockBytes)
            return capsway::ContentListWrite::TooBig;
        block.assign(bytes, 0);
        figmora::WriteContentListBlock(list, block);
        lastList = list;
        ++listWrites;
        return capsway::ContentListWrite::Written;
    }
    int CurrentWidth() const override { return 1920; }
    int CurrentHeight() const override { return 1080; }

    // Results of the next commands, in order; 0 once used up.
    std::deque<int> sendResults;
    std::deque<int> replyStatuses;
    bool noBlock = false;

    std::vector<Command> commands;
    std::vector<std::uint8_t> block;  // the last list written, exactly its bytes
    Obj_TimeControl lastList;
    int listWrites = 0;

private:
    Logo_Update_Param m_staging;
    std::int32_t m_showLogoId = 0;
    std::int32_t m_showVisible = 0;
    int m_lastStatus = -1;
};

}  // namespace capsway::testing
