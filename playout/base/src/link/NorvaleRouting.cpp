/*
 * Picks the target of one message from its type and from a route the caller keeps between calls,
 * which two of the types change.
 */
#include "Corestead/link/NorvaleRouting.h"

#include "Corestead/queue/CNorvaleMsg.h"

namespace playout {

RouteTarget RouteMessage(int type, DataRoute& route)
{
    switch (type) {
    case IMPULSE_MSG_PING:
    case IMPULSE_MSG_ECHO:
    case CONSULT_MSG_LIFE:
    case CONSULT_MSG_RESULT:
    case CONSULT_MSG_RESET_LIFE:
        return RouteTarget::OwnClient;
    case CONSULT_MSG_HOST:
        // Later messages of types not listed here now go to ServerDealer, until CONSULT_MSG_BACKUP
        // switches them to OwnClient.
        route = DataRoute::ServerSide;
        return RouteTarget::OwnClient;
    case CONSULT_MSG_BACKUP:
        route = DataRoute::OwnClient;
        return RouteTarget::OwnClient;
    default:
        switch (route) {
        case DataRoute::ServerSide:
            return RouteTarget::ServerDealer;
        case DataRoute::OwnClient:
            return RouteTarget::OwnClient;
        case DataRoute::None:
            break;
        }
        return RouteTarget::Drop;
    }
}

}  // namespace playout
