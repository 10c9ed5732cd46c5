#pragma once
// Which connection carries each outgoing link message. Heartbeat and negotiation travel on each
// machine's own connection; list and play data on the connection that the backup opened, which is
// this machine's own connection on the backup and the served one on the master.
namespace playout {

// Where data messages go; None at start and after every disconnection.
enum class DataRoute { None = 0, ServerSide, OwnClient };

enum class RouteTarget { Invalid = 0, OwnClient, ServerDealer, Drop };

// The connection for one message of `type`. CONSULT_MSG_HOST sets the data route to the server
// side and CONSULT_MSG_BACKUP to the own client (both before they are sent); `route` is updated.
RouteTarget RouteMessage(int type, DataRoute& route);

}  // namespace playout
