#pragma once

#include <QtGlobal>

/*
    A UDP port held the way another program on the machine would hold it:
    a socket bound to the port on every IPv4 address (0.0.0.0), without
    SO_REUSEADDR, so a receiver that binds the port too is refused with
    EADDRINUSE. The system picks the port, so tests never depend on a fixed
    one being free. The socket is closed when the holder goes.
*/
class HeldUDPPort
{
public:
    HeldUDPPort();
    ~HeldUDPPort();
    HeldUDPPort(const HeldUDPPort &) = delete;
    HeldUDPPort &operator=(const HeldUDPPort &) = delete;

    // The port held; 0 when no socket could be bound.
    quint16 port() const noexcept { return port_; }

private:
    int descriptor_ = -1;
    quint16 port_ = 0;
};
