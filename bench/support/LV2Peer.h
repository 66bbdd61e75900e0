#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

/*
    An LV2 plugin hosted in the benchmark's own process through lilv, as a
    peer to time beside our code on the same thread and the same audio.

        QString why;
        auto peer = LV2Peer::load("http://gareus.org/oss/lv2/meters#COR", 48000, 512, &why);
        peer->run(channels, 2, 512);                // one block

    The host gives every port what the plugin asks for: audio inputs read
    the caller's channels (input i reads channel i modulo the count),
    audio outputs write a scratch buffer, control inputs hold their
    defaults, atom ports get a sequence of the plugin's minimum size (at
    least 64 kB) that is emptied before every block, and the plugin gets
    urid:map and urid:unmap. No interface is attached: a plugin that
    leaves its drawing's work to its interface does only what it does
    without one.
*/
class LV2Peer
{
public:
    // Null, with the reason in `why`, when lilv cannot find or make it.
    static std::unique_ptr<LV2Peer> load(const char *uri, double sampleRate, quint32 maxFrames, QString *why);
    ~LV2Peer();
    LV2Peer(const LV2Peer &) = delete;
    LV2Peer &operator=(const LV2Peer &) = delete;

    quint32 audioInputs() const noexcept;
    // Runs one block of `frames` (at most maxFrames) frames.
    void run(const float *const *channels, quint32 channelCount, quint32 frames) noexcept;

private:
    struct Host;
    explicit LV2Peer(std::unique_ptr<Host> host) noexcept;
    std::unique_ptr<Host> host_;
};
