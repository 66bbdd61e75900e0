#pragma once

#include "foundation/system/ZEPError.h"

/*
    The network layer's own failures. The acceptor and initiator use the
    negative codes for their start-up and connection steps; the positive
    ones name what service discovery answered, whichever backend serves it.
    Failures of a system call are instead a plain `ZEPError` whose code is
    the errno value (`reportSocketFailure`).
*/
ZEP_DECLARE_ERROR_WITH_CODES(ZEPNetworkError, NoIPv4Address = -1, AlreadyRunning = -2, ServiceNotCreated = -3,
                             TooManyConnections = -4, TooManyConnectionsFromAddress = -5, DiscoveryUnavailable = 1,
                             NameCollision = 2, PublishingFailed = 3, ServiceNotFound = 4, ResolvingTimedOut = 5,
                             ResolvingFailed = 6, ConnectingTimedOut = 7)

namespace ZEPNetworkSocketFailure {

// The system's description of `errnoValue` and the number, as a failure
// reason ("the system reports: ...").
QString reason(int errnoValue);

// Stores a `ZEPError` with `errnoValue` as its code, the action under
// `actionKey` and the system's description of the error as the reason, and
// returns false.
bool report(ZEPErrorRef *error, int errnoValue, const char *actionKey);

} // namespace ZEPNetworkSocketFailure
