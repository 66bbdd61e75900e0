#pragma once

#include <QString>
#include <QUrl>

/*
    Where a recording or a render puts its files: a folder and the name
    every result file begins with ("take" gives "take.wav",
    "take.00.ZEPMinMaxWaveform" ...). A mix-in of the processors that
    write files; plain values, one thread.
*/
class ZEPAudioFileDestination
{
public:
    const QUrl &baseDirectory() const noexcept { return baseDirectory_; }
    void setBaseDirectory(const QUrl &folder) { baseDirectory_ = folder; }
    const QString &baseFilename() const noexcept { return baseFilename_; }
    void setBaseFilename(const QString &name) { baseFilename_ = name; }

    // A folder is set and the base name names a file inside it (not empty,
    // no "/", not "." or "..").
    bool hasUsableDestination() const;
    // The folder's file named the base name followed by `suffix`.
    QUrl destinationURLWithSuffix(const QString &suffix) const;

private:
    QUrl baseDirectory_;
    QString baseFilename_;
};
