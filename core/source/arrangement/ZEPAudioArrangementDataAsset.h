#pragma once

#include "arrangement/ZEPAudioArrangementAsset.h"

#include <QByteArray>

#include <mutex>

/*
    An asset whose samples lie in memory: 32-bit float mono samples in host
    order, 4 bytes a frame. Never written to the asset folder.

    Threads: reads take the asset's lock, so `setData` may replace the
    samples while another thread reads (the render thread's read gives up
    rather than wait).
*/
class ZEPAudioArrangementDataAsset : public ZEPAudioArrangementAsset
{
public:
    ZEPAudioArrangementDataAsset() = default;

    QString key() const override { return key_; }
    void setKey(const QString &key) { key_ = key; }

    QByteArray data() const;
    void setData(const QByteArray &data);

    double sampleRate() const override { return sampleRate_; }
    void setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }

    quint64 numberOfFrames() const;
    double length() const override;

    [[nodiscard]] bool getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool renderAudio(std::span<float> buffer, _NSDoubleRange range,
                                   std::span<std::byte> scratch) noexcept override;

private:
    void copy(std::span<float> buffer, _NSDoubleRange range) const noexcept;

    QString key_;
    QByteArray data_;
    double sampleRate_ = 0.0;
    mutable std::mutex lock_;
};
