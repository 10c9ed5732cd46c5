/*
 * Sends one layer's update or visibility change over the render link and reduces the result to a
 * bool. Each sender fills the link's staging area first, because SendCommand itself is given only
 * the command code.
 */
#include "Capsway/layers/StaticLayerCommands.h"

#include "Capsway/link/ICgRenderLink.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace capsway {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.capsway.layers");
}

// Success needs two zeros: the transfer result, then the service's reply status. The reply is
// looked at only after a good transfer, as otherwise it would not belong to this command.
bool Judge(ICgRenderLink& link, int sent, int logoId, const char* what)
{
    if (sent != 0) {
        LOG4CPLUS_ERROR(Logger(), "[layer " << logoId << "] " << what << " not transferred (" << sent << ")");
        return false;
    }
    if (const int status = link.LastReplyStatus(); status != 0) {
        LOG4CPLUS_ERROR(Logger(), "[layer " << logoId << "] " << what << " refused by the render service (status "
                                            << status << ")");
        return false;
    }
    return true;
}

}  // namespace

bool SendLayerUpdate(ICgRenderLink& link, const Logo_Update_Param& descriptor)
{
    link.LayerStaging() = descriptor;
    return Judge(link, link.SendCommand(kCmdUpdateCgLogo), descriptor.id, "update");
}

bool SendLayerShow(ICgRenderLink& link, int logoId, bool visible)
{
    link.SetShowStaging(logoId, visible ? 1 : 0);
    return Judge(link, link.SendCommand(kCmdShowLogo), logoId, visible ? "show" : "hide");
}

}  // namespace capsway
