#pragma once
// A render link for layer tests: records every command with the staging it carried, answers with
// the results the test sets, and keeps the content lists written to it. Header only; GUI thread,
// like the real link.
#include "Capsway/link/ICgRenderLink.h"
#include "Figmora/Obj_TimeControl.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace capsway_test {

class RecordingRenderLink final : public ICgRenderLink {
public:
    struct Command {
        int index = -1;
        Logo_Update_Param layer;        // the layer staging when the command went out
        std::int32_t showId = 0;        // the show staging when the command went out
        std::int32_t showVisible = 0;
    };

    // What the next commands return: SendCommand's result and the reply status of a transfer.
    int sendResult = 0;
    int replyStatus = 0;
    capsway::ContentListWrite contentListResult = capsway::ContentListWrite::Written;
    int width = 720;
    int height = 576;

    std::vector<Command> commands;
    std::vector<Obj_TimeControl> contentLists;  // every list offered, whatever the result

    Logo_Update_Param& LayerStaging() override { return m_layer; }
    void SetShowStaging(std::int32_t logoId, std::int32_t visible) override
    {
        m_showId = logoId;
        m_showVisible = visible;
    }
    int SendCommand(int index) override
    {
        commands.push_back({index, m_layer, m_showId, m_showVisible});
        m_lastReply = sendResult == 0 ? replyStatus : -1;
        return sendResult;
    }
    int LastReplyStatus() const override { return m_lastReply; }
    capsway::ContentListWrite WriteContentList(const Obj_TimeControl& list) override
    {
        contentLists.push_back(list);
        return contentListResult;
    }
    int CurrentWidth() const override { return width; }
    int CurrentHeight() const override { return height; }

    // The show commands (index 9) as (logo id, visible), in order.
    std::vector<std::pair<int, int>> ShowCommands() const
    {
        std::vector<std::pair<int, int>> shows;
        for (const Command& c : commands) {
            if (c.index == capsway::kCmdShowLogo)
                shows.emplace_back(c.showId, c.showVisible);
        }
        return shows;
    }
    // The layer descriptors of the update commands (index 6), in order.
    std::vector<Logo_Update_Param> Updates() const
    {
        std::vector<Logo_Update_Param> updates;
        for (const Command& c : commands) {
            if (c.index == capsway::kCmdUpdateCgLogo)
                updates.push_back(c.layer);
        }
        return updates;
    }
    void Clear() { commands.clear(); contentLists.clear(); }

private:
    Logo_Update_Param m_layer;
    std::int32_t m_showId = 0;
    std::int32_t m_showVisible = 0;
    int m_lastReply = -1;
};

}  // namespace capsway_test
