#pragma once

#include "arrangement/ZEPAudioArrangementAsset.h"
#include "arrangement/ZEPAudioArrangementAssetIndex.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <shared_mutex>
#include <span>

class ZEPWaveform;

// Why the controller refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioArrangementAssetControllerError, NotAFolder = 1, NoIndex = 2, OutsideFolder = 3,
                             UnknownAsset = 4, IndexNotWritten = 5, InvalidAsset = 6)

/*
    The audio of an arrangement: every asset by its key, and the waveform
    overview tables of the file assets. File assets and their tables live
    in one asset folder, indexed by "assets.plist"; memory assets live only
    here. Edits name assets by key and read them through the controller.

        ZEPAudioArrangementAssetController assets;
        assets.setAssetDirectory(QUrl::fromLocalFile("/takes"));
        QString key;
        assets.addAssetAtURL(folderFile, 48000, 24, false, 0, &key);
        assets.getAudio(samples, {1.0, 0.5}, key);

    Keys. A file asset's key is its file name in the folder; a table's key
    is the audio key, "." and the name of a registered ZEPWaveform class
    ("take1.ZEPMinMaxWaveform"); a memory asset's key is a new UUID. Keys
    from an index are plain file names or they are skipped: no "/", no NUL,
    not "." or "..", never "assets.plist" itself. Only regular files of
    the folder itself are registered and read: a symbolic link (which could
    lead out of the folder), a FIFO, a device or a folder is skipped, and
    one swapped in after registration is refused when it is opened.

    The folder's index is a keyed archive whose root is a list of records:
    {"key", "sampleRate", "bitDepth", "isFloatingPoint", "endian"} for an
    audio file, {"key"} for a table (ZEPAudioArrangementAssetIndex).

    Threads: the dictionary is guarded by a reader-writer lock, so reads,
    lookups and overview values may run on several threads while another
    adds or deletes assets. The render thread holds its asset itself
    (`assetForKey`) and never looks into the controller.
*/
class ZEPAudioArrangementAssetController
{
public:
    ZEPAudioArrangementAssetController();
    ~ZEPAudioArrangementAssetController();
    ZEPAudioArrangementAssetController(const ZEPAudioArrangementAssetController &) = delete;
    ZEPAudioArrangementAssetController &operator=(const ZEPAudioArrangementAssetController &) = delete;

    // The asset folder; empty until one is set.
    QUrl assetDirectory() const;
    // Opens a folder and registers what its index lists (records of
    // missing files and invalid records are logged and skipped); false,
    // keeping the previous folder, when the folder or its index is
    // missing or the index is unreadable.
    [[nodiscard]] bool setAssetDirectory(const QUrl &directory, ZEPErrorRef *error = nullptr);
    // Writes the index from the dictionary (memory assets give no record).
    [[nodiscard]] bool update(ZEPErrorRef *error = nullptr);

    // Registers an audio file of the folder (its file name is the key) and
    // the waveform tables beside it, then writes the index; false for a
    // file outside the folder (or a link), an invalid key or an unreadable layout, and
    // when the index could not be written (the asset stays registered).
    [[nodiscard]] bool addAssetAtURL(const QUrl &url, double sampleRate, quint64 bitDepth, bool isFloatingPoint,
                                     qint64 endian, QString *assetKey = nullptr, ZEPErrorRef *error = nullptr);
    // Registers memory audio (32-bit float samples) under a new key.
    void addAssetData(const QByteArray &data, double sampleRate, QString *assetKey = nullptr);

    // The keys of the audio assets (file and memory), not of the tables.
    QSet<QString> assetKeys() const;
    // Deletes file assets and their files, with their waveform tables
    // ("take1" takes "take1.ZEPMinMaxWaveform" along, never "take10");
    // memory assets are left. False with the error when any file could not
    // be deleted; the entries whose files went are removed all the same.
    [[nodiscard]] bool deleteAssets(const QStringList &keys, ZEPErrorRef *error = nullptr);

    // The asset of a key; none for an unknown key or a table's key.
    std::shared_ptr<ZEPAudioArrangementAsset> assetForKey(const QString &key) const;
    // The waveform table of a table key; none for any other key.
    std::shared_ptr<ZEPWaveform> waveformForKey(const QString &key) const;
    // The asset's rate and length; 0 for an unknown key.
    double sampleRateOfAsset(const QString &key) const;
    double lengthOfAsset(const QString &key) const;

    // Reads an asset (see ZEPAudioArrangementAsset); a range ending before
    // 0 succeeds without writing; an unknown key fails (UnknownAsset).
    [[nodiscard]] bool getAudio(std::span<float> buffer, _NSDoubleRange range, const QString &key,
                                ZEPErrorRef *error = nullptr) const;
    // Fills `values` with the overview of `range` of an asset, as the
    // waveform class summarises: from its table at 256 samples a value or
    // more, from the samples read otherwise.
    void getWaveform(std::span<float> values, _NSDoubleRange range, const QString &key,
                     const QString &waveformClassName, bool positive) const;

private:
    struct Entry
    {
        std::shared_ptr<ZEPAudioArrangementAsset> asset;
        std::shared_ptr<ZEPWaveform> waveform;
    };

    QString folderPath() const;
    void registerRecords(const QString &folder, const QList<ZEPAudioArrangementAssetRecord> &records);
    void registerTablesBeside(const QString &folder, const QString &audioKey);
    void store(const QString &key, Entry entry);
    // Deletes the file of one key of the folder; a file already gone counts as deleted.
    static bool deleteFile(const QString &folder, const QString &key, ZEPErrorRef *error);
    // The table under key.className, its contents loaded from its file on first use.
    std::shared_ptr<ZEPWaveform> loadedTable(const QString &key, const QString &className) const;
    void tableValues(std::span<float> values, _NSDoubleRange range, const std::shared_ptr<ZEPWaveform> &table,
                     bool positive, double sampleRate, double samples) const;
    void readValues(std::span<float> values, _NSDoubleRange range, const QString &key, const QString &className,
                    bool positive, float samplesPerValue) const;
    void sampleValues(std::span<float> values, _NSDoubleRange range, const QString &key, double sampleRate) const;

    mutable std::shared_mutex lock_;
    std::map<QString, Entry> entries_;
    QUrl assetDirectory_;
};
