#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>

#include <functional>
#include <memory>

class ZEPAudioFileAudioGenerator;
class ZEPConductorAudioProcessor;
class ZEPConverterAudioProcessor;

/*
    What the player drives of the stream: its chain (the file playback
    generator, the rate converter after it and the transport), the
    chain's change around a new song, and whether a meter measures what
    it plays. The stream is the chain; the delegate hands it to the player,
    which holds it weakly. The processors are the same through every
    rebuild of the graph, so what the player takes once stays valid.
    Main thread.
*/
class PlayerChain
{
public:
    // The transport, shared: a holder keeps it should the stream go first.
    virtual std::shared_ptr<ZEPConductorAudioProcessor> sharedConductor() const = 0;
    // The file playback generator and its converter; null when absent.
    virtual ZEPAudioFileAudioGenerator *playerGenerator() const = 0;
    virtual ZEPConverterAudioProcessor *playerConverter() const = 0;
    // Runs `change` while the chain is uninitialised, then initialises it
    // again (see Stream::changePlayerChain).
    [[nodiscard]] virtual bool changePlayerChain(const std::function<void()> &change, ZEPErrorRef *error) = 0;
    // Whether an enabled trace of a meter reads an available bundle of
    // the source `deviceUID` ("player" for the player's).
    virtual bool measuresSource(const QString &deviceUID) const = 0;

protected:
    ~PlayerChain() = default;
};
