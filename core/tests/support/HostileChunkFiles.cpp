#include "support/HostileChunkFiles.h"

#include <QFile>
#include <QtEndian>

namespace {

const QByteArray hostileWave64Tail = QByteArray::fromHex("f3acd3118cd100c04f8edb8a");
constexpr qint64 hostileWave64SizeField = 16;

template <class Integer>
QByteArray hostileLittleEndian(Integer value)
{
    QByteArray bytes(sizeof(Integer), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

template <class Integer>
QByteArray hostileBigEndian(Integer value)
{
    QByteArray bytes(sizeof(Integer), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray hostileCAFChunk(const char *type, qint64 size, const QByteArray &body = {})
{
    return QByteArray(type, 4) + hostileBigEndian(size) + body;
}

} // namespace

QByteArray HostileChunkFiles::emptyWave64Chunks(quint64 count)
{
    const QByteArray chunk = wave64Chunk("abcd", {});
    QByteArray chunks;
    chunks.reserve(qsizetype(count) * chunk.size());
    for (quint64 index = 0; index < count; ++index)
        chunks += chunk;
    return chunks;
}

QByteArray HostileChunkFiles::emptyCAFChunks(quint64 count)
{
    const QByteArray chunk = hostileCAFChunk("abcd", 0);
    QByteArray chunks;
    chunks.reserve(qsizetype(count) * chunk.size());
    for (quint64 index = 0; index < count; ++index)
        chunks += chunk;
    return chunks;
}

QByteArray HostileChunkFiles::wave64Chunk(const QByteArray &code, const QByteArray &body)
{
    return code.left(4) + hostileWave64Tail + hostileLittleEndian(quint64(body.size()) + 24) + body
           + QByteArray((8 - body.size() % 8) % 8, '\0');
}

bool HostileChunkFiles::append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const bool wave64 = file.read(4) == "riff";
    // A Wave64 chunk starts at a multiple of 8.
    const QByteArray pad(wave64 ? (8 - file.size() % 8) % 8 : 0, '\0');
    if (!file.seek(file.size()) || file.write(pad + bytes) != pad.size() + bytes.size())
        return false;
    return !wave64
           || (file.seek(hostileWave64SizeField)
               && file.write(hostileLittleEndian(quint64(file.size()))) == qint64(sizeof(quint64)));
}

bool HostileChunkFiles::appendEmptyChunksUpTo(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool wave64 = file.read(4) == "riff";
    const qint64 chunkLength = wave64 ? 24 : 12;
    const QByteArray block = wave64 ? emptyWave64Chunks(1 << 16) : emptyCAFChunks(1 << 16);
    for (qint64 length = file.size(); length + chunkLength <= size;) {
        const qint64 chunks = std::min<qint64>((size - length) / chunkLength, 1 << 16);
        if (!append(path, block.left(chunks * chunkLength)))
            return false;
        length += chunks * chunkLength;
    }
    return true;
}

bool HostileChunkFiles::writePacketTableCAF(const QString &path, quint64 packets, qint64 fileSize,
                                            PacketTableLayout layout)
{
    constexpr quint32 framesPerPacket = 4096;
    // Rate, format, flags, bytes and frames a packet, channels, bits.
    const QByteArray description = hostileBigEndian(44100.0) + "alac" + hostileBigEndian(quint32(1))
                                   + hostileBigEndian(quint32(0)) + hostileBigEndian(framesPerPacket)
                                   + hostileBigEndian(quint32(2)) + hostileBigEndian(quint32(0));
    const QByteArray tableFields = hostileBigEndian(packets) + hostileBigEndian(packets * framesPerPacket)
                                   + hostileBigEndian(quint32(0)) + hostileBigEndian(quint32(0));
    const QByteArray head = "caff" + hostileBigEndian(quint16(1)) + hostileBigEndian(quint16(0))
                            + hostileCAFChunk("desc", description.size(), description);
    const QByteArray samples = QByteArray(4, '\0') + QByteArray(1000, '\x55');
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (layout == PacketTableLayout::tablePastItsChunk) {
        const QByteArray bytes =
            head + hostileCAFChunk("pakt", tableFields.size(), tableFields) + hostileCAFChunk("data", -1, samples);
        return file.write(bytes) == bytes.size() && file.resize(fileSize);
    }
    if (layout == PacketTableLayout::tableAndDataShareTheFile) {
        const QByteArray tableHead = head + hostileCAFChunk("pakt", tableFields.size() + qint64(packets), tableFields);
        const qint64 dataAt = tableHead.size() + qint64(packets);
        const QByteArray dataHead = hostileCAFChunk("data", fileSize - dataAt - 12, samples);
        return fileSize > dataAt + dataHead.size() && file.write(tableHead) == tableHead.size() && file.seek(dataAt)
               && file.write(dataHead) == dataHead.size() && file.resize(fileSize);
    }
    const QByteArray data = hostileCAFChunk("data", samples.size(), samples);
    const qint64 tableLength = fileSize - head.size() - 12 - data.size();
    const QByteArray tableHead = head + hostileCAFChunk("pakt", tableLength, tableFields);
    return tableLength >= tableFields.size() && file.write(tableHead) == tableHead.size()
           && file.resize(fileSize - data.size()) && file.seek(file.size()) && file.write(data) == data.size();
}
