#pragma once
// What the layer dialogs and the caption view need of the render service link: the staging areas
// they fill before a command, the command by index, the reply it got and the content-list block.
// CCgRenderLink is the real one; tests use a recording one. All calls on the GUI thread.
#include "Glyphhost/Logo_Update_Param.h"

#include <cstddef>
#include <cstdint>

class Obj_TimeControl;

namespace capsway {

// The command indexes of SendCommand.
enum CgCommandIndex : int {
    kCmdClearScreen = 0,
    kCmdSetCgMode = 1,
    kCmdStop = 3,
    kCmdOpenCgFile = 4,
    kCmdClearCgFile = 5,
    kCmdUpdateCgLogo = 6,
    kCmdDeleteLogo = 8,
    kCmdShowLogo = 9,
    kCmdClearLogo = 10,
};

// How a content list reached (or did not reach) the channel's content-list block.
enum class ContentListWrite {
    Written,   // the whole list is in the block; the next update command may carry the list flag
    TooBig,    // the list does not fit the block; nothing was written
    NoBlock,   // no block could be had (no channel, or the service still holds ours unread)
};

}  // namespace capsway

class ICgRenderLink {
public:
    virtual ~ICgRenderLink() = default;

    // The payload of an update command (index 6).
    virtual Logo_Update_Param& LayerStaging() = 0;
    // The payload of a show command (index 9).
    virtual void SetShowStaging(std::int32_t logoId, std::int32_t visible) = 0;

    // 0 when the pack was transferred (whatever the reply said), the transport's nonzero result when
    // the transfer failed, 1 when no connection could be made.
    virtual int SendCommand(int index) = 0;
    // The reply status of the last transferred command; -1 when the last command was not transferred.
    virtual int LastReplyStatus() const = 0;

    // Locks the channel's content-list block, writes the list from its start and unlocks.
    virtual capsway::ContentListWrite WriteContentList(const Obj_TimeControl& list) = 0;
    // The size of the content-list block (2,097,152 bytes).
    static constexpr std::size_t kContentListBlockBytes = 2097152;

    // The canvas the service renders at (720 x 576 until a size was accepted).
    virtual int CurrentWidth() const = 0;
    virtual int CurrentHeight() const = 0;
};
