#pragma once

#include "foundation/system/ZEPError.h"

#include <memory>

class ZEPNetworkInitiator;
class ZEPNetworkPipe;

/*
    What an initiator tells its client, on the initiator's thread. Every
    operation is optional. A delegate must not destroy the initiator inside
    one of them.
*/
class ZEPNetworkInitiatorDelegate
{
public:
    virtual ~ZEPNetworkInitiatorDelegate() = default;

    // The service could not be resolved.
    virtual void networkInitiatorResolveFailed(ZEPNetworkInitiator *initiator, const ZEPErrorRef &error)
    {
        (void)initiator;
        (void)error;
    }
    // Connected. A delegate that keeps the pipe keeps the connection; one
    // that does not lets it close when this call returns.
    virtual void networkInitiatorDidInitiateConnection(ZEPNetworkInitiator *initiator,
                                                       const std::shared_ptr<ZEPNetworkPipe> &pipe)
    {
        (void)initiator;
        (void)pipe;
    }
    // Resolved, but no connection or pipe could be made.
    virtual void networkInitiatorConnectionFailed(ZEPNetworkInitiator *initiator, const ZEPErrorRef &error)
    {
        (void)initiator;
        (void)error;
    }
};
