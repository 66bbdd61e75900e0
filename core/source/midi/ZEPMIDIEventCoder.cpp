#include "midi/ZEPMIDIEventCoder.h"

#include "midi/ZEPMIDIMessage.h"

#include <array>

ZEPMIDIEventCoder::ZEPMIDIEventCoder()
{
    // The encoder holds a whole system-exclusive message, so one becomes
    // one event; the decoder's buffer only serves running status.
    if (snd_midi_event_new(ZEPMIDIMaximumMessageLength, &encoder_) < 0)
        encoder_ = nullptr;
    if (snd_midi_event_new(16, &decoder_) < 0)
        decoder_ = nullptr;
    if (decoder_)
        snd_midi_event_no_status(decoder_, 1);
}

ZEPMIDIEventCoder::~ZEPMIDIEventCoder()
{
    if (encoder_)
        snd_midi_event_free(encoder_);
    if (decoder_)
        snd_midi_event_free(decoder_);
}

void ZEPMIDIEventCoder::reset() noexcept
{
    if (encoder_)
        snd_midi_event_reset_encode(encoder_);
    if (decoder_)
        snd_midi_event_reset_decode(decoder_);
}

void ZEPMIDIEventCoder::encode(QByteArrayView bytes, const std::function<void(const snd_seq_event_t &event)> &handle)
{
    if (!encoder_)
        return;
    for (const char byte : bytes) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        if (snd_midi_event_encode_byte(encoder_, static_cast<unsigned char>(byte), &event) == 1
            && event.type != SND_SEQ_EVENT_NONE)
            handle(event);
    }
}

QByteArray ZEPMIDIEventCoder::decode(const snd_seq_event_t &event)
{
    if (!decoder_)
        return {};
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        // The data may be longer than any fixed buffer: copy it as it is.
        if (event.data.ext.len == 0 || !event.data.ext.ptr)
            return {};
        return {static_cast<const char *>(event.data.ext.ptr), qsizetype(event.data.ext.len)};
    }
    // Each decode starts from scratch, so a status is never left out.
    snd_midi_event_reset_decode(decoder_);
    std::array<unsigned char, 16> bytes{};
    const long written = snd_midi_event_decode(decoder_, bytes.data(), long(bytes.size()), &event);
    if (written <= 0)
        return {};
    return {reinterpret_cast<const char *>(bytes.data()), qsizetype(written)};
}
