#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <alsa/asoundlib.h>

#include <functional>

/*
    Converts between MIDI bytes and ALSA sequencer events with alsa-lib's
    MIDI event coder (which works without a sequencer device).

        ZEPMIDIEventCoder coder;
        coder.encode(bytes, [&](const snd_seq_event_t &event) { send(event); });
        QByteArray wire = coder.decode(event);

    Decoding always writes the status byte (no running status), since the
    byte parser does not support running status. A system-exclusive event
    keeps its data outside the event, in the coder's buffer or the
    sequencer's: use it within the callback. One coder belongs to one thread.
*/
class ZEPMIDIEventCoder
{
public:
    ZEPMIDIEventCoder();
    ~ZEPMIDIEventCoder();
    ZEPMIDIEventCoder(const ZEPMIDIEventCoder &) = delete;
    ZEPMIDIEventCoder &operator=(const ZEPMIDIEventCoder &) = delete;

    // False when alsa-lib could not make its coders (out of memory).
    bool isValid() const noexcept { return encoder_ && decoder_; }
    // Calls `handle` for every event the bytes complete, in order.
    void encode(QByteArrayView bytes, const std::function<void(const snd_seq_event_t &event)> &handle);
    // The bytes of one event; empty for events that carry no MIDI bytes
    // (port announcements, queue control).
    QByteArray decode(const snd_seq_event_t &event);
    // Forgets a message half encoded.
    void reset() noexcept;

private:
    snd_midi_event_t *encoder_ = nullptr;
    snd_midi_event_t *decoder_ = nullptr;
};
