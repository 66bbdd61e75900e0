#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZEPAudioConnection;
class ZEPAudioInputBus;
class ZEPAudioOutputBus;
class ZEPAudioProcessor;
class ZEPHeadAudioProcessor;

// Why a stream refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioStreamError, NoInputOrOutput = 1, NoDescription = 2, NoProcessorClassName = 3,
                             UnknownProcessorClass = 4, UnknownProcessorOrBus = 6, BusConnectedAlready = 7,
                             NotPrepared = 8, Running = 9)

/*
    One processing graph: the processors and the connections between their
    buses, built from a description dictionary:

        { "processors": [ {settings, "class", "inputBuses": [{"identifier"}],
                           "outputBuses": [...]}, ... ],
          "connections": [ {"identifier", "input": <output bus or processor>,
                            "output": <input bus or processor>}, ... ] }

    and the operations that initialise, start, stop, reset and uninitialise
    the whole graph. The input head is where pushed audio enters; the render
    head pulls the output. The stream owns its processors and connections.

    Control sequences run on the main thread (a device head hands its
    sample-rate restart there too); the stream's control mutex serialises
    them with any other thread that drives the graph: every operation below
    that changes or drives the graph takes it, and a caller that runs a
    sequence (stop ... reconfigure ... start) holds it across the whole
    sequence:

        std::lock_guard lock(*stream->controlMutex());

    It is recursive, so the stream's own operations may run inside. Render
    and input cycles never call the stream and never take the mutex.
*/
class ZEPAudioStream
{
public:
    ZEPAudioStream() = default;
    virtual ~ZEPAudioStream();
    ZEPAudioStream(const ZEPAudioStream &) = delete;
    ZEPAudioStream &operator=(const ZEPAudioStream &) = delete;

    virtual QString className() const { return QStringLiteral("ZEPAudioStream"); }

    // A new stream built from a description; null on failure.
    [[nodiscard]] static std::shared_ptr<ZEPAudioStream> streamWithDescription(const QVariantMap &description,
                                                                               ZEPErrorRef *error = nullptr);

    // Builds the graph from the application's resource named after the
    // class (":/app/<class>.plist"; missing counts as empty).
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr);
    // Builds the graph; on failure leaves the stream empty.
    [[nodiscard]] bool initWithDescription(const QVariantMap &description, ZEPErrorRef *error = nullptr);

    // Initialise and uninitialise the whole graph. Virtual so that a stream
    // that builds its graph before initialising (and unlinks it after) is
    // reached through a ZEPAudioStream pointer too, as by a device head's
    // sample-rate restart.
    [[nodiscard]] virtual bool initialize(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool initializeForInput(ZEPAudioProcessor *processor, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool initializeForRender(ZEPAudioProcessor *processor, ZEPErrorRef *error = nullptr);
    bool isInitialized() const;
    bool isProcessorInitializedForInput(const ZEPAudioProcessor *processor) const;
    bool isProcessorInitializedForRender(const ZEPAudioProcessor *processor) const;
    [[nodiscard]] virtual bool uninitialize(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool start(ZEPErrorRef *error = nullptr);
    // Stops both heads, even when the first refuses; fails with the first
    // head's error.
    [[nodiscard]] bool stop(ZEPErrorRef *error = nullptr);
    bool isRunning() const;

    static void connectInputBus(ZEPAudioInputBus *bus, ZEPAudioConnection *connection);
    static void connectOutputBus(ZEPAudioOutputBus *bus, ZEPAudioConnection *connection);
    static void disconnectInputBus(ZEPAudioInputBus *bus);
    static void disconnectOutputBus(ZEPAudioOutputBus *bus);

    ZEPAudioProcessor *processorWithIdentifier(const QString &identifier) const;
    ZEPAudioConnection *connectionWithIdentifier(const QString &identifier) const;
    // A processor's identifier names its first bus; bus identifiers after.
    ZEPAudioInputBus *inputBusWithIdentifier(const QString &identifier) const;
    ZEPAudioOutputBus *outputBusWithIdentifier(const QString &identifier) const;

    // Shows the error of a control sequence that no caller waits for (a
    // device head's sample-rate restart): the error's alert. Main thread.
    virtual void presentError(const ZEPErrorRef &error) const;

    // Held across whole control sequences (see above); shared, so a head
    // that waits for it keeps it alive while the stream goes away.
    const std::shared_ptr<std::recursive_mutex> &controlMutex() const noexcept { return controlMutex_; }
    // Set while a restart of the whole stream waits on the main queue (a
    // device head's sample-rate restart), so that requests arriving
    // meanwhile join it; shared for the same reason as the control mutex.
    const std::shared_ptr<std::atomic<bool>> &restartQueued() const noexcept { return restartQueued_; }

    ZEPHeadAudioProcessor *inputHeadProcessor() const;
    ZEPHeadAudioProcessor *renderHeadProcessor() const;
    void setInputHeadProcessor(ZEPHeadAudioProcessor *head);
    void setRenderHeadProcessor(ZEPHeadAudioProcessor *head);

    // The processor set; adding binds the processor to this stream first,
    // removing unbinds it first.
    quint64 countOfProcessors() const noexcept { return processors_.size(); }
    const std::vector<std::shared_ptr<ZEPAudioProcessor>> &processors() const noexcept { return processors_; }
    bool memberOfProcessors(const ZEPAudioProcessor *processor) const;
    void addProcessorsObject(std::shared_ptr<ZEPAudioProcessor> processor);
    void removeProcessorsObject(const ZEPAudioProcessor *processor);

    quint64 countOfConnections() const noexcept { return connections_.size(); }
    const std::vector<std::shared_ptr<ZEPAudioConnection>> &connections() const noexcept { return connections_; }
    bool memberOfConnections(const ZEPAudioConnection *connection) const;
    void addConnectionsObject(std::shared_ptr<ZEPAudioConnection> connection);
    void removeConnectionsObject(const ZEPAudioConnection *connection);

private:
    bool addProcessorFromEntry(const QVariantMap &entry, ZEPErrorRef *error);
    [[nodiscard]] bool addConnectionFromEntry(const QVariantMap &entry, ZEPErrorRef *error);
    void discardGraph();
    void cleanUpFailedInitialization();

    std::vector<std::shared_ptr<ZEPAudioProcessor>> processors_;
    std::vector<std::shared_ptr<ZEPAudioConnection>> connections_;
    const std::shared_ptr<std::recursive_mutex> controlMutex_ = std::make_shared<std::recursive_mutex>();
    const std::shared_ptr<std::atomic<bool>> restartQueued_ = std::make_shared<std::atomic<bool>>(false);
};
