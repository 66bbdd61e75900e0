// Fuzz target for the DDP image reader: the identifier, the map, the PQ
// descriptor, the CD-TEXT packs and reading the audio image, from a folder
// held in memory. The input is each file as a 4-byte big-endian length and
// its bytes, in the order DDPID, DDPMS, PQ_DESCR, CDTEXT.BIN, image.dat.
// The test binary runs it over deterministic inputs; the sanitizer stage
// builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileDDPContent.h"
#include "foundation/system/ZEPRegularFile.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <QMap>
#include <QtEndian>

int ZEPAudioFileDDPContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QMap<QString, QByteArray> files;
    qsizetype at = 0;
    for (const char *name : {"DDPID", "DDPMS", "PQ_DESCR", "CDTEXT.BIN", "IMAGE.DAT"}) {
        if (at + 4 > bytes.size())
            break;
        const qsizetype length =
            std::min<qsizetype>(qFromBigEndian<quint32>(bytes.constData() + at), bytes.size() - at - 4);
        files.insert(QString::fromLatin1(name), bytes.mid(at + 4, length));
        at += 4 + length;
    }
    ZEPAudioFileDDPContent::Folder folder;
    folder.contents = [&](const QString &name, qint64 limit, ZEPErrorRef *error) -> std::optional<QByteArray> {
        const auto found = files.constFind(name.toUpper());
        if (found == files.constEnd())
            return std::nullopt;
        if (found->size() > limit) {
            (void)ZEPFileError::report(error, ZEPRegularFile::TooLargeError, "ZEPFile_action_reading");
            return std::nullopt;
        }
        return *found;
    };
    folder.size = [&](const QString &name) -> std::optional<quint64> {
        const auto found = files.constFind(name.toUpper());
        return found == files.constEnd() ? std::nullopt : std::optional<quint64>(quint64(found->size()));
    };
    folder.reader = [&](const QString &name, ZEPErrorRef *) {
        return ZEPFileReader::readerWithData(files.value(name.toUpper()));
    };
    auto content = std::make_shared<ZEPAudioFileDDPContent>();
    if (content->parseFolder(folder))
        ZEPAudioFilePCMContentFuzzCheckParsed(content, size);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileDDPContentFuzzOneInput)
