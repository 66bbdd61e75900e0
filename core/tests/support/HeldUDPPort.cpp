#include "support/HeldUDPPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

HeldUDPPort::HeldUDPPort() : descriptor_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (descriptor_ >= 0 && ::bind(descriptor_, reinterpret_cast<const sockaddr *>(&address), length) == 0
        && ::getsockname(descriptor_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

HeldUDPPort::~HeldUDPPort()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}
