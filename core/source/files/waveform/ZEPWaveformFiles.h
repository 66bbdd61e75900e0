#pragma once

#include "foundation/system/ZEPError.h"

#include <QMap>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class ZEPAudioBufferList;
class ZEPAudioFileDestination;
class ZEPFileWriter;
class ZEPWaveform;

/*
    The waveform overview files of a recording or a render: one file per
    waveform class and channel, named after the result ("take.01.
    ZEPMinMaxWaveform": base name, channel, class), each holding the
    class's entries for the audio written so far, one every 256 frames
    from the start of each appended block.

        ZEPWaveformFiles files;
        if (!files.create(destination, {"ZEPMinMaxWaveform"}, 2, &error)) ...
        files.append(block, &error);     // per written block, on one thread

    `create` starts every file empty (an earlier take's overview is never
    mixed into a new one) and keeps it open until `close`. Only registered
    waveform classes are used. One thread at a time.
*/
class ZEPWaveformFiles
{
public:
    ZEPWaveformFiles();
    ~ZEPWaveformFiles();
    ZEPWaveformFiles(const ZEPWaveformFiles &) = delete;
    ZEPWaveformFiles &operator=(const ZEPWaveformFiles &) = delete;

    // "01.ZEPMinMaxWaveform" for channel 1 of that class.
    static QString keyForChannel(quint64 channel, const QString &className);
    // The destination's file of the key: "take." + key.
    static QUrl urlOfKey(const ZEPAudioFileDestination &destination, const QString &key);

    // Makes and opens the files (any left open before are closed first).
    // A class name that names no waveform class fails with
    // ZEPWaveformFilesError code 1; a file that cannot be made or opened
    // with the ZEPFileError. The files made before a failure stay (listed).
    [[nodiscard]] bool create(const ZEPAudioFileDestination &destination, const QStringList &classNames,
                              quint64 channels, ZEPErrorRef *error = nullptr);
    // Appends the entries of the block's frames to every file and flushes
    // it; fails with the first file error.
    [[nodiscard]] bool append(const ZEPAudioBufferList &block, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool flush(ZEPErrorRef *error = nullptr);
    void close();

    // Key -> file of every file made by the last `create`.
    const QMap<QString, QUrl> &URLs() const noexcept { return urls_; }

private:
    struct File;
    std::vector<File> files_;
    QMap<QString, QUrl> urls_;
};

ZEP_DECLARE_ERROR_WITH_CODES(ZEPWaveformFilesError, UnknownWaveformClass = 1)
