#pragma once

#include <QByteArray>

class ZEPNetworkPipe;

/*
    What a message pipe tells its client, on the pipe's thread. Every
    operation is optional. A delegate may let the pipe go inside any of them;
    the pipe then ends when the call returns.
*/
class ZEPNetworkPipeDelegate
{
public:
    virtual ~ZEPNetworkPipeDelegate() = default;

    // One whole message, exactly its payload.
    virtual void pipeDidReceiveMessage(ZEPNetworkPipe *pipe, const QByteArray &message)
    {
        (void)pipe;
        (void)message;
    }
    // After each read of a message's payload that did not complete it: the
    // fraction received, from 0 up to but not including 1.
    virtual void pipeReceiveProgress(ZEPNetworkPipe *pipe, float progress)
    {
        (void)pipe;
        (void)progress;
    }
    // The connection ended: the peer closed it, it failed, or the peer
    // announced a message longer than the pipe accepts. A message partly
    // received is not delivered; nothing more is read or written.
    virtual void pipeDidDisconnect(ZEPNetworkPipe *pipe) { (void)pipe; }
};
