#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableList.h"
#include "foundation/system/ZEPClassRegistry.h"
#include "foundation/system/ZEPError.h"
#include "graph/ZEPAudioBus.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class ZEPAudioAutomation;
class ZEPAudioConnection;
class ZEPAudioProcessorDock;
class ZEPAudioStream;

// Why a processor refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioProcessorError, Running = 1, TooManyBuses = 2, CannotRender = 5,
                             CannotTakeInput = 6)

/*
    A node of the processing graph: ordered lists of input and output
    buses, parameter automations, parameter descriptions and a settings
    dictionary. Audio reaches it two ways: the render cycle pulls it
    (`render` for one of its output buses, usually after pulling its own
    input buses) and the input cycle pushes it (`input` from one of its
    input buses).

    Life: made by class name (`processorWithSettings`, or `make<T>()`),
    configured, connected and initialised by its stream, rendered on the
    device threads, uninitialised, configured again. Bus counts and the
    properties subclasses protect refuse changes while initialised (code 1).

    Every class registers itself with ZEP_REGISTER_PROCESSOR(Class) in its
    own .cpp and declares ZEP_PROCESSOR_CLASS(Class) in its body. What
    describes the class rather than one processor (maximum bus counts, bus
    classes, editor class) is asked of any instance, through virtual
    functions here.

    Threads: configuration on the main thread (or the device listener
    thread during a restart); `render`/`input` on the device threads, where
    they must not allocate.
*/
class ZEPAudioProcessor : public ZEPObservable,
                          public ZEPAudioInputBusDelegate,
                          public ZEPAudioOutputBusDelegate,
                          public std::enable_shared_from_this<ZEPAudioProcessor>
{
public:
    using ChannelConfiguration = QPair<qint32, qint32>;

    struct Key
    {
        static inline const QString automations = QStringLiteral("automations");
    };

    ZEPAudioProcessor() = default;
    ~ZEPAudioProcessor() override;
    ZEPAudioProcessor(const ZEPAudioProcessor &) = delete;
    ZEPAudioProcessor &operator=(const ZEPAudioProcessor &) = delete;

    // The registered class name (stored under "class").
    virtual QString className() const { return QStringLiteral("ZEPAudioProcessor"); }

    // Class operations.
    virtual quint64 maximumNumberOfInputBuses() const { return 1; }
    virtual quint64 maximumNumberOfOutputBuses() const { return 1; }
    virtual std::shared_ptr<ZEPAudioInputBus> newInputBus();
    virtual std::shared_ptr<ZEPAudioOutputBus> newOutputBus();
    // The class name of the processor's editor; empty when it has none.
    virtual QString editorClass() const { return {}; }

    // A new processor of the class named by the settings' "class", given
    // those settings. Null without an error when the class is missing or
    // unknown; null with the processor's error when it fails to set up.
    [[nodiscard]] static std::shared_ptr<ZEPAudioProcessor> processorWithSettings(const QVariantMap &settings,
                                                                                  ZEPErrorRef *error = nullptr);
    // A new processor of class T, set up with `init`; null on failure.
    template <class T>
    static std::shared_ptr<T> make(ZEPErrorRef *error = nullptr)
    {
        auto processor = std::make_shared<T>();
        if (!processor->init(error))
            return nullptr;
        return processor;
    }
    // A new processor made by registered class name and set up with `init`.
    [[nodiscard]] static std::shared_ptr<ZEPAudioProcessor> makeWithClassName(const QString &className,
                                                                              ZEPErrorRef *error = nullptr);

    // Sets up the buses, automations, parameters and configurations; every
    // instance must be initialised with it once (make and the registry do).
    [[nodiscard]] virtual bool init(ZEPErrorRef *error = nullptr);
    // A new processor of the same class with this one's settings.
    std::shared_ptr<ZEPAudioProcessor> copy() const;

    // Buses.
    quint64 numberOfInputBuses() const noexcept { return inputBuses_.size(); }
    [[nodiscard]] bool setNumberOfInputBuses(quint64 count, ZEPErrorRef *error = nullptr);
    quint64 numberOfOutputBuses() const noexcept { return outputBuses_.size(); }
    [[nodiscard]] bool setNumberOfOutputBuses(quint64 count, ZEPErrorRef *error = nullptr);
    const std::vector<std::shared_ptr<ZEPAudioInputBus>> &inputBuses() const noexcept { return inputBuses_; }
    const std::vector<std::shared_ptr<ZEPAudioOutputBus>> &outputBuses() const noexcept { return outputBuses_; }
    ZEPAudioInputBus *inputBus() const noexcept;
    ZEPAudioOutputBus *outputBus() const noexcept;
    ZEPAudioInputBus *inputBusAtIndex(quint64 index) const noexcept;
    ZEPAudioOutputBus *outputBusAtIndex(quint64 index) const noexcept;
    ZEPAudioConnection *inputConnection() const noexcept;
    ZEPAudioConnection *outputConnection() const noexcept;

    // Takes over the dock's first buses (see ZEPAudioProcessorDock).
    virtual void dock(ZEPAudioProcessorDock &dock);

    // Automations: an indexed to-many list ("automations", observable);
    // inserting binds each automation to this processor, removing unbinds
    // it. Changed only while the processor is not rendering.
    quint64 countOfAutomations() const noexcept { return automations_.count(); }
    std::shared_ptr<ZEPAudioAutomation> objectInAutomationsAtIndex(quint64 index) const;
    qint64 indexOfObjectInAutomations(const ZEPAudioAutomation *automation) const;
    const std::vector<std::shared_ptr<ZEPAudioAutomation>> &automations() const noexcept
    {
        return automations_.elements();
    }
    // Indexes are ascending positions in the list after insertion, one for
    // each automation (none null); anything else inserts nothing.
    void insertAutomations(const std::vector<std::shared_ptr<ZEPAudioAutomation>> &automations,
                           const QList<quint64> &indexes);
    // Indexes beyond the end are ignored.
    void removeAutomationsAtIndexes(const QList<quint64> &indexes);

    // Graph life cycle (replaced by subclasses). The base initialise
    // operations fail (codes 5 and 6): a processor that can sit on a side
    // of the graph says so by replacing them.
    [[nodiscard]] virtual bool initializeForRender(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool initializeForInput(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool uninitialize(ZEPErrorRef *error = nullptr);
    [[nodiscard]] virtual bool reset(ZEPErrorRef *error = nullptr);
    virtual bool isInitialized() const noexcept { return initialized_; }
    virtual void setInitialized(bool initialized) noexcept { initialized_ = initialized; }

    // Cycles (replaced by subclasses); the base leaves the buffer as it is.
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // Stored state.
    virtual QVariantMap settings() const;
    [[nodiscard]] virtual bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr);

    // Parameters: key -> description dictionary ("minimum", "maximum", ...).
    const QVariantMap &parameters() const noexcept { return parameters_; }
    void setParameters(const QVariantMap &parameters) { parameters_ = parameters; }
    QStringList parameterKeys() const { return parameters_.keys(); }
    QVariantMap descriptionOfParameterWithKey(const QString &key) const;
    virtual QVariant valueForParameterKey(const QString &key) const;
    virtual void setValueForParameterKey(const QVariant &value, const QString &key);

    // Frames by which the processor delays its audio.
    virtual quint64 latency() const { return 0; }

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier) { identifier_ = identifier; }
    // Null for a processor that keeps none (generators).
    const std::optional<QList<ChannelConfiguration>> &channelConfigurations() const noexcept
    {
        return channelConfigurations_;
    }
    void setChannelConfigurations(const std::optional<QList<ChannelConfiguration>> &configurations)
    {
        channelConfigurations_ = configurations;
    }
    ZEPAudioStream *stream() const noexcept { return stream_; }
    virtual void setStream(ZEPAudioStream *stream) noexcept { stream_ = stream; }

protected:
    // For subclasses that build their own bus lists (generators, docks).
    std::vector<std::shared_ptr<ZEPAudioInputBus>> &mutableInputBuses() noexcept { return inputBuses_; }
    std::vector<std::shared_ptr<ZEPAudioOutputBus>> &mutableOutputBuses() noexcept { return outputBuses_; }
    void setAutomationsEmpty() { automations_.clearWithoutAnnouncing(); }
    // Fails an initialisation with an error of class E whose action is the
    // text under `actionKey` filled in with the class name; the texts are
    // looked up only when an error was asked for.
    template <class E = ZEPAudioProcessorError>
    bool failInitialize(ZEPErrorRef *error, qint64 code, const char *actionKey) const
    {
        return error ? E::reportWithAction(error, code, initializeAction(actionKey)) : false;
    }
    QString initializeAction(const char *actionKey) const;

private:
    template <class Bus, class MakeBus>
    bool setNumberOfBuses(std::vector<std::shared_ptr<Bus>> &buses, quint64 count, quint64 maximum, MakeBus makeBus,
                          const char *actionKey, ZEPErrorRef *error);

    std::vector<std::shared_ptr<ZEPAudioInputBus>> inputBuses_;
    std::vector<std::shared_ptr<ZEPAudioOutputBus>> outputBuses_;
    ZEPObservableList<ZEPAudioAutomation> automations_{*this, Key::automations};
    QVariantMap parameters_;
    bool initialized_ = false;
    QString identifier_;
    std::optional<QList<ChannelConfiguration>> channelConfigurations_;
    ZEPAudioStream *stream_ = nullptr;
};

using ZEPAudioProcessorRegistry = ZEPClassRegistry<ZEPAudioProcessor>;

// Inside a processor class's body: its class name.
#define ZEP_PROCESSOR_CLASS(Name)                                                                                      \
public:                                                                                                                \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }

// In the class's .cpp: makes the class known by name.
#define ZEP_REGISTER_PROCESSOR(Name) ZEP_REGISTER_CLASS(ZEPAudioProcessor, Name)
