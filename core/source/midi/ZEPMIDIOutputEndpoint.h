#pragma once

#include "midi/ZEPMIDIMessage.h"

#include <memory>
#include <vector>

using ZEPMIDIMessageArray = std::vector<std::shared_ptr<ZEPMIDIMessage>>;

// What the endpoints that send have in common (an endpoint list sends
// through every member that is one).
class ZEPMIDIOutputEndpoint
{
public:
    virtual ~ZEPMIDIOutputEndpoint() = default;
    // A null message succeeds at once.
    [[nodiscard]] virtual bool sendMessage(const std::shared_ptr<ZEPMIDIMessage> &message,
                                           ZEPErrorRef *error = nullptr) = 0;
    [[nodiscard]] virtual bool sendMessages(const ZEPMIDIMessageArray &messages, ZEPErrorRef *error = nullptr) = 0;
};
