// Fuzz target for the MIDI byte parser and the message classes it makes.
// The test binary runs it over deterministic random inputs; the sanitizer
// stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"
#include "midi/ZEPMIDIByteParser.h"
#include "midi/ZEPMIDIChannelMessages.h"
#include "midi/ZEPMIDISampleDumpMessages.h"
#include "midi/ZEPMIDISystemMessages.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Reads every field a message's class offers; a reader past the bytes is
// what the sanitizers catch.
void ZEPMIDIFuzzReadFields(const ZEPMIDIMessage &message)
{
    (void)message.description();
    (void)message.logDescription();
    if (const auto *header = dynamic_cast<const ZEPMIDISDSHeaderMessage *>(&message))
        (void)header->loop();
    if (const auto *data = dynamic_cast<const ZEPMIDISDSDataMessage *>(&message))
        (void)data->confirmChecksum();
    if (const auto *sysex = dynamic_cast<const ZEPMIDISysexMessage *>(&message))
        if (sysex->sysexData().size() > qsizetype(sysex->length()))
            std::abort();
}

} // namespace

// The first byte splits the rest into packets, as the input thread would
// get them; every delivered message must be one its bytes choose.
int ZEPMIDIByteParserFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t packetSize = 1 + data[0] % 32;
    ZEPMIDIByteParser parser;
    const auto check = [](const std::shared_ptr<ZEPMIDIMessage> &message) {
        const QByteArrayView bytes = message->bytes();
        const ZEPMIDIMessageClass *chosen = ZEPMIDIMessage::classForMIDIBytes(
            reinterpret_cast<const quint8 *>(bytes.data()), std::size_t(bytes.size()));
        if (message->length() == 0 || message->length() > ZEPMIDIMaximumMessageLength || chosen == nullptr
            || chosen != &message->messageClass())
            std::abort();
        ZEPMIDIFuzzReadFields(*message);
        auto mutableCopy = message->copy();
        if (auto *header = dynamic_cast<ZEPMIDISDSHeaderMessage *>(mutableCopy.get()))
            header->setLoop(ZEPMIDISDSLoop{0.5, 1e12, QStringLiteral("forward")});
        if (auto *packet = dynamic_cast<ZEPMIDISDSDataMessage *>(mutableCopy.get()))
            packet->setPacketNumber(1);
        if (mutableCopy->length() != message->length())
            std::abort();
    };
    for (std::size_t at = 1; at < size; at += packetSize)
        parser.parse(data + at, std::min(packetSize, size - at), double(at), check);

    // The whole input as one message, as an archive or a client would hand it.
    if (auto message = ZEPMIDIMessage::messageWithData(
            QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)), 0.0))
        ZEPMIDIFuzzReadFields(*message);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPMIDIByteParserFuzzOneInput)
