#pragma once

#include "foundation/system/ZEPError.h"

#include <memory>

class ZEPNetworkAcceptor;
class ZEPNetworkPipe;

/*
    What an acceptor tells its client, on the acceptor's thread. Every
    operation is optional. A delegate must not destroy the acceptor inside
    one of them.
*/
class ZEPNetworkAcceptorDelegate
{
public:
    virtual ~ZEPNetworkAcceptorDelegate() = default;

    // The service is published.
    virtual void networkAcceptorDidStartup(ZEPNetworkAcceptor *acceptor) { (void)acceptor; }
    // Publishing failed (or a published name was taken); the acceptor has
    // stopped listening.
    virtual void networkAcceptorPublishFailed(ZEPNetworkAcceptor *acceptor, const ZEPErrorRef &error)
    {
        (void)acceptor;
        (void)error;
    }
    // After `shutdown`: the service is withdrawn.
    virtual void networkAcceptorDidShutdown(ZEPNetworkAcceptor *acceptor) { (void)acceptor; }
    // A new connection. A delegate that keeps the pipe keeps the
    // connection; one that does not lets it close when this call returns.
    virtual void networkAcceptorDidAcceptConnection(ZEPNetworkAcceptor *acceptor,
                                                    const std::shared_ptr<ZEPNetworkPipe> &pipe)
    {
        (void)acceptor;
        (void)pipe;
    }
    // A connection came in but was refused (its address holds as many as
    // allowed, or no connection is allowed) or no pipe could be made for
    // it; it is closed.
    virtual void networkAcceptorDidRefuseConnection(ZEPNetworkAcceptor *acceptor, const ZEPErrorRef &error)
    {
        (void)acceptor;
        (void)error;
    }
};
