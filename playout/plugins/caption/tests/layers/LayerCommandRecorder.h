#pragma once
// A render link that records what the static layer models send: every command with a copy of the staging
// it carried, the content lists written, and answers the tests choose (transfer result, reply
// status, canvas size, whether the content-list block is free).
#include "Capsway/link/ICgRenderLink.h"
#include "Figmora/Obj_TimeControl.h"
#include "Glyphhost/Logo_Update_Param.h"

#include <vector>

namespace capsway::testing {

struct SentCommand {
    int index = -1;
    Logo_Update_Param layer;  // the layer staging at the time (index 6)
    int showId = 0;           // the show staging (index 9)
    int showVisible = 0;
};

class LayerCommandRecorder final : public ICgRenderLink {
public:
    Logo_Update_Param& LayerStaging() override { return m_layer; }
    void SetShowStaging(std::int32_t logoId, std::int32_t visible) override
    {
        m_showId = logoId;
        m_showVisible = visible;
    }
    int SendCommand(int index) override
    {
        sent.push_back(SentCommand{index, m_layer, m_showId, m_showVisible});
        m_lastStatus = sendResult == 0 ? replyStatus : -1;
        return sendResult;
    }
    int LastReplyStatus() const override { return m_lastStatus; }
    capsway::ContentListWrite WriteContentList(const Obj_TimeControl& list) override
    {
        if (listWrite == capsway::ContentListWrite::Written) lists.push_back(list);
        return listWrite;
    }
    int CurrentWidth() const override { return width; }
    int CurrentHeight() const override { return height; }

    // The update commands only.
    std::vector<Logo_Update_Param> Updates() const
    {
        std::vector<Logo_Update_Param> out;
        for (const SentCommand& c : sent) {
            if (c.index == kCmdUpdateCgLogo) out.push_back(c.layer);
        }
        return out;
    }

    std::vector<SentCommand> sent;
    std::vector<Obj_TimeControl> lists;
    int sendResult = 0;
    int replyStatus = 0;
    capsway::ContentListWrite listWrite = capsway::ContentListWrite::Written;
    int width = 720;
    int height = 576;

private:
    Logo_Update_Param m_layer;
    int m_showId = 0;
    int m_showVisible = 0;
    int m_lastStatus = -1;
};

}  // namespace capsway::testing
