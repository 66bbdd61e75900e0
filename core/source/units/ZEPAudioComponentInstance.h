#pragma once

#include "units/ZEPAudioUnitTypes.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

class ZEPAudioComponent;

/*
    One audio unit: a block of DSP with an input (pulled through a render
    callback) and an output, properties, parameters and a stored state. The
    built-in units derive from it and supply the DSP; this base keeps what
    every unit shares, so hosts see one behaviour:

    - properties by identifier, scope and element (ZEPAudioUnitTypes.h):
      class info (the whole state as a property-list dictionary), parameter
      list and info, stream format per scope, latency, maximum frames per
      slice, render callback, render quality, host identifier, the
      configuration view when one is registered for the unit's class
      (ZEPAudioUnitViewRegistry), plus each unit's own;
    - parameters (global scope, element 0), clamped to their range; every
      set is announced to parameter listeners (ZEPAudioUnitParameterListener)
      on their own thread, so setting one on the render thread is safe;
    - initialise, uninitialise, reset, render.

        std::unique_ptr<ZEPAudioComponentInstance> unit;
        component->instanceNew(unit);
        unit->setProperty(ZEPAudioUnit::StreamFormatProperty, ZEPAudioUnit::OutputScope, 0, &format, sizeof format);
        unit->initialize();
        unit->render(&flags, &timeStamp, 0, frames, bufferList);

    Threads: properties, initialise and uninitialise on the main thread
    while the unit is not rendering; render, reset-free parameter reads and
    sets on any thread (render allocates nothing and takes no lock).
    Failures return the platform's status codes.
*/
class ZEPAudioComponentInstance
{
public:
    explicit ZEPAudioComponentInstance(const ZEPAudioComponent &component);
    virtual ~ZEPAudioComponentInstance();
    ZEPAudioComponentInstance(const ZEPAudioComponentInstance &) = delete;
    ZEPAudioComponentInstance &operator=(const ZEPAudioComponentInstance &) = delete;

    const ZEPAudioComponent &component() const noexcept { return component_; }

    // Size of the property's value and whether it can be set.
    [[nodiscard]] ZEPAudioUnitStatus getPropertyInfo(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                     ZEPAudioUnitElement element, quint32 *size, bool *writable) const;
    // Reads into a value of the property's type; `size` in: the space, out:
    // the size used (ParameterError when the space is too small).
    [[nodiscard]] ZEPAudioUnitStatus getProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                 ZEPAudioUnitElement element, void *data, quint32 *size) const;
    [[nodiscard]] ZEPAudioUnitStatus setProperty(ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                                 ZEPAudioUnitElement element, const void *data, quint32 size);

    // Parameters at global scope, element 0. Any thread; no allocation.
    [[nodiscard]] ZEPAudioUnitStatus getParameter(ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                                                  ZEPAudioUnitElement element, float *value) const noexcept;
    [[nodiscard]] ZEPAudioUnitStatus setParameter(ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                                                  ZEPAudioUnitElement element, float value,
                                                  quint32 bufferOffset) noexcept;
    // The change count of a parameter (listeners compare it); 0 for none.
    quint32 parameterSerial(ZEPAudioUnitParameterID parameter) const noexcept;

    // Checks the formats and makes the DSP state; Initialized when it is.
    [[nodiscard]] ZEPAudioUnitStatus initialize();
    [[nodiscard]] ZEPAudioUnitStatus uninitialize();
    bool isInitialized() const noexcept { return initialized_; }
    // Clears the DSP history (delay lines, filters, buffers).
    [[nodiscard]] ZEPAudioUnitStatus reset(ZEPAudioUnitScope scope, ZEPAudioUnitElement element);

    // Renders `frames` frames into the caller's buffers (one per output
    // channel). Render thread; allocates nothing.
    [[nodiscard]] ZEPAudioUnitStatus render(ZEPAudioUnitRenderActionFlags *actionFlags,
                                            const ZEPAudioTimeStamp *timeStamp, quint32 outputBus, quint32 frames,
                                            AudioBufferList *data) noexcept;

    const ZEPAudioStreamBasicDescription &inputFormat() const noexcept { return inputFormat_; }
    const ZEPAudioStreamBasicDescription &outputFormat() const noexcept { return outputFormat_; }
    quint32 maximumFramesPerSlice() const noexcept { return maximumFramesPerSlice_; }
    quint32 renderQuality() const noexcept { return renderQuality_.load(std::memory_order_relaxed); }

protected:
    struct ParameterDeclaration
    {
        ZEPAudioUnitParameterID identifier;
        const char *name;
        quint32 unit;
        float minimum;
        float maximum;
        float defaultValue;
        bool writable = true;
    };

    // Called by subclass constructors: the unit's parameters, in list order.
    void declareParameters(std::initializer_list<ParameterDeclaration> parameters);
    // The current value; 0 for an unknown identifier. Render thread.
    float parameter(ZEPAudioUnitParameterID parameter) const noexcept;
    // Sets a value the unit computes itself (read-only meters, linked
    // parameters) and announces it.
    void publishParameter(ZEPAudioUnitParameterID parameter, float value) noexcept;
    // Lets a unit link parameters: called after a host set one.
    virtual void parameterDidChange(ZEPAudioUnitParameterID) noexcept {}

    // A unit without input (a generator) refuses input-scope formats.
    virtual bool hasInput() const noexcept { return true; }
    // Whether a format can go on that scope; by default the engine's float
    // non-interleaved format with 1 to 64 channels.
    virtual bool acceptsFormat(ZEPAudioUnitScope scope, const ZEPAudioStreamBasicDescription &format) const noexcept;
    // Effects need as many input as output channels; converters may differ
    // in rate only.
    [[nodiscard]] virtual ZEPAudioUnitStatus checkFormats() const noexcept;

    [[nodiscard]] virtual ZEPAudioUnitStatus willInitialize() { return ZEPAudioUnit::NoError; }
    virtual void didUninitialize() {}
    virtual void resetState() noexcept {}
    [[nodiscard]] virtual ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                          const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                          AudioBufferList &data) noexcept = 0;
    virtual double latencySeconds() const noexcept { return 0; }

    // A unit's own properties; InvalidProperty for those it does not have.
    [[nodiscard]] virtual ZEPAudioUnitStatus unitPropertyInfo(ZEPAudioUnitPropertyID, ZEPAudioUnitScope, quint32 *,
                                                              bool *) const
    {
        return ZEPAudioUnit::InvalidProperty;
    }
    [[nodiscard]] virtual ZEPAudioUnitStatus getUnitProperty(ZEPAudioUnitPropertyID, ZEPAudioUnitScope, void *) const
    {
        return ZEPAudioUnit::InvalidProperty;
    }
    [[nodiscard]] virtual ZEPAudioUnitStatus setUnitProperty(ZEPAudioUnitPropertyID, ZEPAudioUnitScope, const void *,
                                                             quint32)
    {
        return ZEPAudioUnit::InvalidProperty;
    }
    // The part of the stored state that is not parameters ("configuration").
    virtual QVariantMap configuration() const { return {}; }
    [[nodiscard]] virtual ZEPAudioUnitStatus setConfiguration(const QVariantMap &) { return ZEPAudioUnit::NoError; }

    // Pulls input through the render callback into `data`. Render thread.
    [[nodiscard]] ZEPAudioUnitStatus pullInput(const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                               AudioBufferList &data) noexcept;
    double sampleRate() const noexcept { return outputFormat_.mSampleRate; }
    quint32 channels() const noexcept { return outputFormat_.mChannelsPerFrame; }

private:
    struct Parameter;

    Parameter *findParameter(ZEPAudioUnitParameterID identifier) const noexcept;
    QVariantMap classInfo() const;
    [[nodiscard]] ZEPAudioUnitStatus setClassInfo(const QVariantMap &info);
    [[nodiscard]] ZEPAudioUnitStatus fillParameterInfo(ZEPAudioUnitElement identifier,
                                                       ZEPAudioUnitParameterInfo &info) const;
    [[nodiscard]] ZEPAudioUnitStatus setStreamFormat(ZEPAudioUnitScope scope,
                                                     const ZEPAudioStreamBasicDescription &format);

    const ZEPAudioComponent &component_;
    std::vector<std::unique_ptr<Parameter>> parameters_;
    ZEPAudioStreamBasicDescription inputFormat_;
    ZEPAudioStreamBasicDescription outputFormat_;
    quint32 maximumFramesPerSlice_ = 1156;
    std::atomic<quint32> renderQuality_{96};
    ZEPAURenderCallbackStruct renderCallback_;
    ZEPAUHostIdentifier hostIdentifier_;
    bool initialized_ = false;
};
