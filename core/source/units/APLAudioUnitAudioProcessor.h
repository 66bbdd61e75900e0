#pragma once

#include "graph/ZEPAudioProcessor.h"
#include "units/ZEPAudioUnitTypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class ZEPAudioBufferList;
class ZEPAudioComponentInstance;
class ZEPAudioUnitParameterListener;

// Besides the unit's own statuses; the strings tables key the reasons by
// number.
ZEP_DECLARE_ERROR_WITH_CODES(APLAudioUnitAudioProcessorError, NoSuchComponent = 1, UnexpectedPropertySize = 99)

/*
    A graph processor that hosts one audio unit (ZEPAudioComponentInstance)
    found by its type, subtype and manufacturer codes. The unit pulls its
    input from the processor's input bus through a render callback; its
    parameters become the processor's parameter descriptions ("parameterID",
    "name", "minimum", "maximum", "units", "isGettable", "isSettable"), and
    every change of one is posted as "ZEPAudioProcessorParameterDidChange"
    with {"parameterKey": name}. Automations are applied once per block; the
    unit's latency can be compensated by pre-rolling it. Settings store the
    component codes, "name", "manufacturer", "enabled" and the unit's whole
    state ("parameters").

        auto eq = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
        eq->setComponentWithType(ZEPFourCharCode("aufx"), ZEPFourCharCode("pmeq"), ZEPFourCharCode("appl"), &error);

    Errors are APLAudioUnitAudioProcessorErrors whose code is the unit's
    status (1: no such component, 99: a property of an unexpected size).

    Threads: set-up on the main thread. `render`, `input`, `renderCallback`
    and the automation pass run on the graph's device thread and allocate
    nothing. The parameter notification is posted on the unit layer's
    notification thread.
*/
class APLAudioUnitAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLAudioUnitAudioProcessor)

public:
    struct Key : ZEPAudioProcessor::Key
    {
        static inline const QString enabled = QStringLiteral("enabled");
    };

    APLAudioUnitAudioProcessor();
    ~APLAudioUnitAudioProcessor() override;

    // Named for the application's editor; the host works without it.
    QString editorClass() const override { return QStringLiteral("APLAudioUnitEditor"); }

    // Hosts a new instance of the matching component (an earlier one is
    // disposed first) and lists its parameters. False with the error on
    // failure, and then nothing is hosted; refused while initialised.
    [[nodiscard]] bool setComponentWithType(quint32 type, quint32 subType, quint32 manufacturer,
                                            ZEPErrorRef *error = nullptr);

    // The unit's value; 0 when it cannot tell. Any thread.
    float valueForParameter(ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                            ZEPAudioUnitElement element) const noexcept;
    // Sets the value so that every listener hears it. Any thread.
    void setValue(float value, ZEPAudioUnitParameterID parameter, ZEPAudioUnitScope scope,
                  ZEPAudioUnitElement element) noexcept;
    // By parameter name, global scope, element 0; a key naming no
    // parameter gives an invalid value and sets nothing.
    QVariant valueForParameterKey(const QString &key) const override;
    void setValueForParameterKey(const QVariant &value, const QString &key) override;

    // Posts the notification for a changed parameter (listener thread).
    void parameterDidChange(ZEPAudioUnitParameterID parameter);
    // Fills the buffers the unit asks for with the processor's input.
    // Render thread.
    virtual void renderCallback(ZEPAudioBufferList &buffer);

    // Typed property access; false with the error on failure.
    [[nodiscard]] bool getUnsignedIntValue(quint32 &value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                           ZEPAudioUnitElement element, ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] bool setUnsignedIntValue(quint32 value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                           ZEPAudioUnitElement element, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getDoubleValue(double &value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                      ZEPAudioUnitElement element, ZEPErrorRef *error = nullptr) const;
    [[nodiscard]] bool getData(QByteArray &data, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                               ZEPAudioUnitElement element, ZEPErrorRef *error = nullptr) const;

    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;
    // The unit's latency in output frames; 0 when disabled or unknown.
    quint64 latency() const override;

    // "APLAudioUnitProcessor hosting <name> by <manufacturer>".
    QString description() const;

    const QString &name() const noexcept { return name_; }
    void setName(const QString &name) { name_ = name; }
    const QString &manufacturer() const noexcept { return manufacturer_; }
    void setManufacturer(const QString &manufacturer) { manufacturer_ = manufacturer; }
    // Off: the processor passes its input through. Announced under
    // Key::enabled on a change; the render thread reads it once a block.
    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { setAndAnnounce(enabled_, enabled, Key::enabled, Announce::ifChanged); }
    bool isLatencyCompensationEnabled() const noexcept
    {
        return latencyCompensationEnabled_.load(std::memory_order_relaxed);
    }
    void setLatencyCompensationEnabled(bool enabled) noexcept
    {
        latencyCompensationEnabled_.store(enabled, std::memory_order_relaxed);
    }
    ZEPAudioComponentInstance *audioUnit() const noexcept { return audioUnit_.get(); }
    const ZEPAudioTimeStamp &audioUnitTimeStamp() const noexcept { return audioUnitTimeStamp_; }

    // Reports a unit's failing status as APLAudioUnitAudioProcessorError
    // (its code is the status) with the action under `actionKey`, filled in
    // with `identifier` when one is given; false. For every host of a unit.
    static bool reportStatus(ZEPErrorRef *error, ZEPAudioUnitStatus status, const char *actionKey,
                             const QString &identifier = {});

protected:
    // The wrappers' `init`: the base's, then their fixed component.
    [[nodiscard]] bool initWithComponent(quint32 type, quint32 subType, quint32 manufacturer, ZEPErrorRef *error);
    // The wrappers' parameter accessors: global scope, element 0.
    float globalValue(ZEPAudioUnitParameterID parameter) const noexcept
    {
        return valueForParameter(parameter, ZEPAudioUnit::GlobalScope, 0);
    }
    void setGlobalValue(ZEPAudioUnitParameterID parameter, float value) noexcept
    {
        setValue(value, parameter, ZEPAudioUnit::GlobalScope, 0);
    }
    // The wrappers' quality accessors (render quality 0..127 as 0..1).
    float quality() const;
    void setQuality(float quality);

    // The upstream clock of the wrappers that change the speed: restarted
    // at render-side initialisation from the downstream time x rate.
    struct UpstreamClock
    {
        bool firstRender = false;
        qint64 sampleTime = 0;
    };
    // Pulls `buffer` from upstream at the clock's time and advances the
    // clock by its length. Render thread.
    void pullWithClock(UpstreamClock &clock, float rate, ZEPAudioBufferList &buffer);

    // The action flags the unit renders the block with; none here.
    virtual ZEPAudioUnitRenderActionFlags renderActionFlags() const noexcept { return 0; }
    // The render info of the cycle in progress (null outside one).
    ZEPAudioStreamRenderInfo *renderCallbackInfo() const noexcept { return renderCallbackInfo_; }
    // Sets the formats and maximum frames and initialises the unit; on
    // failure uninitialises it and reports the failing step.
    [[nodiscard]] bool configureUnit(const ZEPAudioStreamBasicDescription &output,
                                     const ZEPAudioStreamBasicDescription &input, quint64 maxFrames,
                                     ZEPErrorRef *error);
    // Makes the render side's buffers: the latency buffer (output
    // channels, maximum frames) and the callback's wrapper for input
    // buffers of up to `inputMaxFrames` frames. Uninitialises the unit on
    // failure.
    [[nodiscard]] bool prepareRenderBuffers(quint64 inputMaxFrames, ZEPErrorRef *error);

private:
    static ZEPAudioUnitStatus renderCallbackFunction(void *refCon, ZEPAudioUnitRenderActionFlags *actionFlags,
                                                     const ZEPAudioTimeStamp *timeStamp, quint32 busNumber,
                                                     quint32 numberOfFrames, AudioBufferList *data);
    static void listenerCallback(void *userData, void *object, const struct ZEPAudioUnitParameter &parameter,
                                 float value);

    void disposeUnit();
    [[nodiscard]] bool installUnit(std::unique_ptr<ZEPAudioComponentInstance> unit, ZEPErrorRef *error);
    void listParameters();
    [[nodiscard]] bool prepareCallbackWrapper(quint64 channels, quint64 maxFrames, ZEPErrorRef *error);
    ZEPAudioBufferList *wrapCallbackBuffers(AudioBufferList *data) noexcept;
    void prepareAutomationPass();
    void preRoll(ZEPAudioStreamRenderInfo &info, quint64 latency) noexcept;
    void renderAutomationsForRange(qint64 location, quint64 length) noexcept;
    void renderAutomations(ZEPAudioAutomation *const *group, std::size_t count, qint64 location,
                           quint64 length) noexcept;
    const ZEPAudioUnitParameterID *parameterIDForKey(const QString &key) const noexcept;
    template <class T>
    bool getFixedSizeValue(T &value, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                           ZEPAudioUnitElement element, ZEPErrorRef *error) const;
    [[nodiscard]] bool propertySize(quint32 &size, ZEPAudioUnitPropertyID property, ZEPAudioUnitScope scope,
                                    ZEPAudioUnitElement element, ZEPErrorRef *error) const;

    std::unique_ptr<ZEPAudioUnitParameterListener> listener_;
    std::unique_ptr<ZEPAudioComponentInstance> audioUnit_;
    QString name_;
    QString manufacturer_;
    std::atomic<bool> enabled_{false};
    // Read by the render thread at each block.
    std::atomic<bool> latencyCompensationEnabled_{false};
    ZEPAudioStreamRenderInfo *renderCallbackInfo_ = nullptr;
    ZEPAudioTimeStamp audioUnitTimeStamp_;
    std::shared_ptr<ZEPAudioBufferList> latencyBuffer_;
    qint64 nextSampleTime_ = std::numeric_limits<qint64>::max();
    quint64 lastLatency_ = 0;
    ZEPAudioBufferList *inputRenderBufferList_ = nullptr;

    // Made at initialisation so the render thread allocates nothing: a
    // record the callback re-points at the unit's buffers and its wrapper,
    // the automation pass's sort space, and the key -> identifier table.
    ZEPAudioBufferListRecord callbackRecord_;
    std::vector<float> callbackScratch_;
    std::shared_ptr<ZEPAudioBufferList> callbackWrapper_;
    std::vector<ZEPAudioAutomation *> automationScratch_;
    std::vector<std::pair<QString, ZEPAudioUnitParameterID>> parameterIDs_;
};
