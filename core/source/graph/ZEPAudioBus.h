#pragma once

#include <QString>

#include <mutex>
#include <vector>

class ZEPAudioBufferList;
class ZEPAudioConnection;
class ZEPAudioInputBus;
class ZEPAudioOutputBus;
class ZEPAudioBus;
class ZEPAudioStreamRenderInfo;

// Told before and after every render through a bus it was added to (the
// framework registers none; applications and subclasses use them to watch
// or change audio on its way). Called on the render thread.
class ZEPAudioRenderTarget
{
public:
    virtual ~ZEPAudioRenderTarget() = default;
    virtual void willRender(ZEPAudioBufferList &, ZEPAudioBus &, ZEPAudioStreamRenderInfo &) {}
    virtual void didRender(ZEPAudioBufferList &, ZEPAudioBus &, ZEPAudioStreamRenderInfo &) {}
};

// The processor that receives audio pushed into an input bus.
class ZEPAudioInputBusDelegate
{
public:
    virtual ~ZEPAudioInputBusDelegate() = default;
    virtual void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) = 0;
};

// The processor that renders audio for an output bus.
class ZEPAudioOutputBusDelegate
{
public:
    virtual ~ZEPAudioOutputBusDelegate() = default;
    virtual void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) = 0;
};

/*
    One end of a processor: an identifier, the connection attached to it
    (not owned) and two sets of render targets guarded by the target lock.
    The lock is held only while the targets are called, never across the
    connection or the processor.

    Target sets change on the main thread; renders run on the render
    thread. Connections are attached only while the graph is uninitialised.
*/
class ZEPAudioBus
{
public:
    ZEPAudioBus() = default;
    virtual ~ZEPAudioBus() = default;
    ZEPAudioBus(const ZEPAudioBus &) = delete;
    ZEPAudioBus &operator=(const ZEPAudioBus &) = delete;

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier) { identifier_ = identifier; }

    ZEPAudioConnection *connection() const noexcept { return connection_; }
    void setConnection(ZEPAudioConnection *connection) noexcept { connection_ = connection; }

    // Adds a target unless it is there already (membership by identity).
    void addPreRenderTarget(ZEPAudioRenderTarget *target);
    void addPostRenderTarget(ZEPAudioRenderTarget *target);
    void removePreRenderTarget(ZEPAudioRenderTarget *target);
    void removePostRenderTarget(ZEPAudioRenderTarget *target);

    // The render cycle (pull) and input cycle (push) through this bus; the
    // base bus does nothing.
    virtual void render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);
    virtual void input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);

protected:
    void callPreRenderTargets(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);
    void callPostRenderTargets(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);

private:
    static void add(std::vector<ZEPAudioRenderTarget *> &set, ZEPAudioRenderTarget *target, std::mutex &lock);
    static void remove(std::vector<ZEPAudioRenderTarget *> &set, ZEPAudioRenderTarget *target, std::mutex &lock);

    QString identifier_;
    ZEPAudioConnection *connection_ = nullptr;
    std::vector<ZEPAudioRenderTarget *> preRenderTargets_;
    std::vector<ZEPAudioRenderTarget *> postRenderTargets_;
    std::mutex targetLock_;
};

// A bus on a processor's input side: pulls through its connection, and
// hands pushed audio to its destination.
class ZEPAudioInputBus : public ZEPAudioBus
{
public:
    explicit ZEPAudioInputBus(ZEPAudioInputBusDelegate *destination = nullptr) : destination_(destination) {}
    // Leaves no connection pointing at a bus that is gone.
    ~ZEPAudioInputBus() override;

    ZEPAudioInputBusDelegate *destination() const noexcept { return destination_; }
    void setDestination(ZEPAudioInputBusDelegate *destination) noexcept { destination_ = destination; }

    // Without a connection the buffer is cleared; otherwise the targets
    // are told and the connection renders.
    void render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info) override;
    // Passes pushed audio to the destination; no targets.
    void input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info) override;

private:
    ZEPAudioInputBusDelegate *destination_;
};

// A bus on a processor's output side: its source renders for it, and
// pushed audio goes on through its connection.
class ZEPAudioOutputBus : public ZEPAudioBus
{
public:
    explicit ZEPAudioOutputBus(ZEPAudioOutputBusDelegate *source = nullptr) : source_(source) {}
    ~ZEPAudioOutputBus() override;

    ZEPAudioOutputBusDelegate *source() const noexcept { return source_; }
    void setSource(ZEPAudioOutputBusDelegate *source) noexcept { source_ = source; }

    // Without a source the buffer is cleared; otherwise the targets are
    // told and the source renders in place.
    void render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info) override;
    // Passes pushed audio on to the connection; no targets.
    void input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info) override;

private:
    ZEPAudioOutputBusDelegate *source_;
};
