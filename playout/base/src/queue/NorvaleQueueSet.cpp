/*
 * Gathers the addresses of the process-wide queues, so each set returned refers to the same eight.
 */
#include "Corestead/queue/NorvaleQueueSet.h"

namespace playout {

NorvaleQueueSet ProcessQueueSet()
{
    return {&ReceivedQueue(), &OutgoingQueue(), &ConsultInQueue(), &ConsultOutQueue(),
            &ImpulseInQueue(), &ImpulseOutQueue(), &DataInQueue(), &DataOutQueue()};
}

}  // namespace playout
