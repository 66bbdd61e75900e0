#pragma once

#include "shared/ZEPError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class ZEPAudioConnection;
class ZEPAudioInputBus;
class ZEPAudioOutputBus;
class ZEPAudioProcessor;
class ZEPHeadAudioProcessor;

ZEP_DECLARE_ERROR(ZEPAudioStreamError)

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

    The stream takes no lock: callers must not overlap its operations.
    Render and input cycles never call it.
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
    static std::shared_ptr<ZEPAudioStream> streamWithDescription(const QVariantMap &description,
                                                                 ZEPErrorRef *error = nullptr);

    // Builds the graph from the application's resource named after the
    // class (":/app/<class>.plist"; missing counts as empty).
    bool init(ZEPErrorRef *error = nullptr);
    // Builds the graph; on failure leaves the stream empty.
    bool initWithDescription(const QVariantMap &description, ZEPErrorRef *error = nullptr);

    bool initialize(ZEPErrorRef *error = nullptr);
    bool initializeForInput(ZEPAudioProcessor *processor, ZEPErrorRef *error = nullptr);
    bool initializeForRender(ZEPAudioProcessor *processor, ZEPErrorRef *error = nullptr);
    bool isInitialized() const;
    bool isProcessorInitializedForInput(const ZEPAudioProcessor *processor) const;
    bool isProcessorInitializedForRender(const ZEPAudioProcessor *processor) const;
    bool uninitialize(ZEPErrorRef *error = nullptr);
    bool reset(ZEPErrorRef *error = nullptr);
    bool start(ZEPErrorRef *error = nullptr);
    bool stop(ZEPErrorRef *error = nullptr);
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
    bool addConnectionFromEntry(const QVariantMap &entry, ZEPErrorRef *error);
    void discardGraph();
    void cleanUpFailedInitialization();

    std::vector<std::shared_ptr<ZEPAudioProcessor>> processors_;
    std::vector<std::shared_ptr<ZEPAudioConnection>> connections_;
};
