#pragma once

#include "devices/ZEPAudioHardwareTypes.h"
#include "devices/ZEPAudioIOBlock.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ZEPAudioIOProcList;
struct _jack_client;
struct _jack_port;

/*
    Mirovan's client on one JACK server: `ports` input ports "in_<n>" and
    as many output ports "out_<n>", and the device's procedure list, run by
    JACK's process callback (the render thread: it allocates nothing and
    takes no lock), at the server's own frame count as sample time (counted
    from the first cycle), so a cycle that passed without the client is a
    gap in time. Made for one server connection: when the server goes
    away (`isShutDown`), the client is thrown away and a new one made when
    the server returns.

    JACK's other callbacks (shutdown, rate and block size, connections,
    xruns) arrive on JACK's threads; they only set atomics and call `wake`,
    so the owner reacts on its own thread.

    open, the destructor, connect*, inputConnections: the owner's thread,
    never a JACK thread. The rest: any thread.
*/
class ZEPJACKClient
{
public:
    static constexpr const char *clientName = "Mirovan";

    // Opens the client on the named server (libjack's default when empty)
    // without ever starting a server, makes the ports and activates it;
    // null when no server runs or it refuses.
    static std::unique_ptr<ZEPJACKClient> open(const QByteArray &serverName, quint32 ports, ZEPAudioObjectID device,
                                               std::function<void()> wake);
    // Closes the client.
    ~ZEPJACKClient();

    // Lets go of the owner's reference: a client closes as its last
    // reference goes. A client whose server shut it down is never closed:
    // libjack's close cancels libjack's own threads, and a thread cancelled
    // while it held a lock left the close, or later the process's exit,
    // waiting for ever on that lock. Such a client stops calling its owner
    // back and is kept for the rest of the run, so what libjack's threads
    // may still call back into stays valid.
    static void release(std::shared_ptr<ZEPJACKClient> client);
    // Keeps the client that way whatever its server does: one whose server
    // stopped running cycles would wait in libjack's close for it.
    static void abandon(std::shared_ptr<ZEPJACKClient> client);

    ZEPJACKClient(const ZEPJACKClient &) = delete;
    ZEPJACKClient &operator=(const ZEPJACKClient &) = delete;

    quint32 ports() const noexcept { return quint32(inputs_.size()); }
    QStringList portNames(bool input) const;
    double sampleRate() const noexcept { return rate_.load(std::memory_order_relaxed); }
    quint32 bufferFrames() const noexcept { return frames_.load(std::memory_order_relaxed); }
    quint64 xruns() const noexcept { return xruns_.load(std::memory_order_relaxed); }
    bool isShutDown() const noexcept { return shutDown_.load(std::memory_order_acquire); }
    // Cycles the server has run this client through: a running server runs
    // one every block, whatever the procedures do.
    quint64 cycles() const noexcept { return cycles_.load(std::memory_order_relaxed); }
    // Whether the rate or block size, or any connection, changed since the
    // last call.
    bool takeFormatChanged() noexcept { return formatChanged_.exchange(false); }
    bool takeConnectionsChanged() noexcept { return connectionsChanged_.exchange(false); }

    const std::shared_ptr<ZEPAudioIOProcList> &procs() const noexcept { return procs_; }

    // Runs the procedures from the next cycle on, in blocks of at most the
    // block size of now; stopping leaves the outputs silent.
    void startIO() noexcept;
    void stopIO() noexcept;
    // Forgets every procedure: a client that comes back after its server
    // stopped running cycles serves owners told that the device went, who
    // register anew. While stopped, and no longer reachable by the layer.
    void forgetProcedures();
    // Tests: the next `cycles` cycles pass without the procedures, as
    // cycles the server ran while the client was late for them.
    void missCycles(quint32 cycles) noexcept { missing_.fetch_add(cycles, std::memory_order_relaxed); }

    // Connects input (or output) port n to the ports in `peers[n]` (by
    // full name); peers that are gone are skipped.
    void connectPorts(bool input, const QList<QStringList> &peers);
    // The system's physical capture ports, in order, one per input port.
    QList<QStringList> systemCapture() const;
    // What every input (or output) port is connected to now.
    QList<QStringList> connections(bool input) const;

private:
    ZEPJACKClient(_jack_client *client, ZEPAudioObjectID device, std::function<void()> wake);
    bool makePorts(quint32 ports);
    bool prepareBlocks();
    void setCallbacks();
    void process(quint32 frames) noexcept;
    void followServerTime(quint32 frames) noexcept;
    bool takeMissedCycle() noexcept;
    void runChunk(quint32 offset, quint32 frames) noexcept;
    void changed(std::atomic<bool> &flag) noexcept;

    _jack_client *client_;
    const ZEPAudioObjectID device_;
    const std::function<void()> wake_;
    const std::shared_ptr<ZEPAudioIOProcList> procs_;
    std::vector<_jack_port *> inputs_;
    std::vector<_jack_port *> outputs_;
    // The ports' buffers of the cycle in progress, filled by the render thread.
    std::vector<float *> inputBuffers_;
    std::vector<float *> outputBuffers_;
    ZEPAudioIOBlock inputBlock_;
    ZEPAudioIOBlock outputBlock_;
    // The render thread's: the sample time of this cycle's first frame,
    // counted from the first cycle on the server's own frame count, and
    // that count (32 bits, wrapping) at the last cycle.
    double sampleTime_ = 0.0;
    quint32 lastFrameTime_ = 0;
    bool timed_ = false;
    std::atomic<quint64> cycles_{0};
    std::atomic<quint32> missing_{0};

    std::atomic<bool> running_{false};
    std::atomic<quint32> chunkFrames_{0};
    std::atomic<double> rate_{0.0};
    std::atomic<quint32> frames_{0};
    std::atomic<quint64> xruns_{0};
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> formatChanged_{false};
    std::atomic<bool> connectionsChanged_{false};
    // Released after a shutdown: the owner may be gone, so no more wakes.
    std::atomic<bool> abandoned_{false};
};
