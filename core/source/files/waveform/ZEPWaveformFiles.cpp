/*
 * Writes the overview files that accompany an audio result, one per class and channel. create()
 * pairs each open writer with a waveform table; append() refills that table from the new block and
 * writes its bytes out, so a table holds one block's entries at a time while the file gathers them
 * all. The first failure ends the call, leaving later files without that block.
 */
#include "files/waveform/ZEPWaveformFiles.h"

#include "audio/ZEPAudioBufferList.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/waveform/ZEPWaveform.h"
#include "files/writing/ZEPAudioFileDestination.h"

struct ZEPWaveformFiles::File
{
    quint64 channel = 0;
    std::shared_ptr<ZEPWaveform> waveform;
    std::unique_ptr<ZEPFileWriter> writer;
};

// Defined here because the vector of File needs the complete struct, which the header only
// declares.
ZEPWaveformFiles::ZEPWaveformFiles() = default;
ZEPWaveformFiles::~ZEPWaveformFiles() = default;

QString ZEPWaveformFiles::keyForChannel(quint64 channel, const QString &className)
{
    return QStringLiteral("%1.%2").arg(channel, 2, 10, QLatin1Char('0')).arg(className);
}

QUrl ZEPWaveformFiles::urlOfKey(const ZEPAudioFileDestination &destination, const QString &key)
{
    return destination.destinationURLWithSuffix(QLatin1Char('.') + key);
}

bool ZEPWaveformFiles::create(const ZEPAudioFileDestination &destination, const QStringList &classNames,
                              quint64 channels, ZEPErrorRef *error)
{
    close();
    urls_.clear();
    for (const QString &className : classNames)
        for (quint64 channel = 0; channel < channels; ++channel) {
            File file{channel, ZEPWaveform::waveformWithClassName(className), nullptr};
            // Checked before the file is opened, so an unknown class name creates no file of its
            // own.
            if (!file.waveform)
                return ZEPWaveformFilesError::report(error, ZEPWaveformFilesError::UnknownWaveformClass,
                                                     "ZEPWaveformFiles_action_create");
            const QString key = keyForChannel(channel, className);
            const QUrl url = urlOfKey(destination, key);
            file.writer = ZEPFileWriter::writerWithNewFile(url, error);
            if (!file.writer)
                return false;
            // Listed only once the writer exists, so URLs() never names a file that failed to
            // open.
            urls_.insert(key, url);
            files_.push_back(std::move(file));
        }
    return true;
}

bool ZEPWaveformFiles::append(const ZEPAudioBufferList &block, ZEPErrorRef *error)
{
    for (File &file : files_) {
        const float *samples = block.channel(file.channel);
        if (!samples)
            continue;
        // Entries restart with each block: two blocks of 300 frames give 2 + 2 entries, while one
        // block of 600 gives 3.
        file.waveform->fillWithAnalysisOfBuffer(samples, block.frames());
        // Flushed per block, so that a full disk shows with the block.
        if (!file.writer->writeData(file.waveform->table(), error) || !file.writer->flush(error))
            return false;
    }
    return true;
}

bool ZEPWaveformFiles::flush(ZEPErrorRef *error)
{
    for (File &file : files_)
        if (!file.writer->flush(error))
            return false;
    return true;
}

void ZEPWaveformFiles::close()
{
    // Drops writers and tables but leaves urls_, so the files can still be looked up until the
    // next create().
    files_.clear();
}
