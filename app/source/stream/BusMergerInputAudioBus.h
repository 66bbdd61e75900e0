#pragma once

#include "graph/ZEPAudioBus.h"

#include <QtGlobal>

#include <memory>

class ZEPAudioBufferList;

/*
    An input bus of the bus merger: it pulls one source into a buffer of its
    own, which the merger then copies into its output. The stream sets the
    number of channels the bus delivers before the graph is initialised;
    the merger gives the bus its buffer at initialisation and takes it back
    when the graph is taken down.

    Configuration on the main thread; the buffer is used on the render
    thread while the graph runs.
*/
class BusMergerInputAudioBus : public ZEPAudioInputBus
{
public:
    using ZEPAudioInputBus::ZEPAudioInputBus;

    // The bus's render buffer; null while the graph is not initialised or
    // when the bus delivers no channels.
    const std::shared_ptr<ZEPAudioBufferList> &buffer() const noexcept { return buffer_; }
    void setBuffer(std::shared_ptr<ZEPAudioBufferList> buffer) noexcept { buffer_ = std::move(buffer); }

    // The number of channels the bus delivers.
    quint64 numberOfChannels() const noexcept { return numberOfChannels_; }
    void setNumberOfChannels(quint64 channels) noexcept { numberOfChannels_ = channels; }

private:
    std::shared_ptr<ZEPAudioBufferList> buffer_;
    quint64 numberOfChannels_ = 0;
};
