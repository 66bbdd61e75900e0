#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceAppearance.h"
#include "meters/measure/TwoSignalTrace.h"
#include "meters/model/HistoryEntries.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

/*
    A trace of the power balance meter (PowerBalanceMeter): the two-signal
    input (TwoSignalTrace) in blocks of T frames (the meter's frames per
    entry), and for every pair of blocks the balance of their powers,
    b = (pX - pY) / (pX + pY) with p the block's RMS squared, appended to
    its history: +1 when only X carries signal, -1 when only Y does, 0 when
    both are as strong or both silent. An X twice Y's RMS (6.02 dB more)
    gives +0.6. The entries a render completes are shown once after it.

    A change of the meter's speed empties the history and sets the block
    length for the next block; a change of the sources, delay or filter
    takes effect with the next block. Its value is the newest entry shown.

    Stored keys beyond the two-signal input's: "color" ({"red", "green",
    "blue", "alpha"}), the colour of its bars; green by default, with the
    "left" and "right" bundles, no delay and a 1 kHz low-pass of two
    octaves switched off. Main thread except `analyze`.
*/
class PowerBalanceMeterTrace : public TwoSignalTrace, public MeterTraceColorProvider
{
    METER_TRACE_CLASS(PowerBalanceMeterTrace)

public:
    struct Key : TwoSignalTrace::Key
    {
        static inline const QString &color = MeterTraceColorProvider::Key::color;
    };

    PowerBalanceMeterTrace();
    ~PowerBalanceMeterTrace() override;

    // The balance of two powers, (pX - pY) / (pX + pY); 0 when both are 0.
    static float balanceForPowers(double powerX, double powerY) noexcept;
    // The balance of two one-channel blocks, from their RMS values squared.
    static float balanceForBlocks(const ZEPAudioBufferList &x, const ZEPAudioBufferList &y) noexcept;
    // The level difference of X over Y a balance stands for, in dB:
    // 10 log10 ((1 + |b|) / (1 - |b|)) with b's sign, which is 10 log10
    // (pX / pY); infinite at +-1.
    static double decibelsForBalance(double balance) noexcept;

    QColor color() const override { return color_; }
    void setColor(const QColor &color);

    const HistoryEntries &history() const noexcept { return history_; }
    // The newest entry shown, as a float number.
    QVariant value() const override { return history_.newestEntry(); }

    // The base's, then follows the new meter's speed (now and on change).
    void setMeter(Meter *meter) noexcept override;
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Empties the history too. The caller holds the traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept override;

private:
    // Blocks of the meter's frames per entry, the history emptied.
    void followSpeed();
    quint64 framesPerEntry() const noexcept;

    QColor color_;
    HistoryEntries history_;
    // Whether the render being analysed stored an entry (render thread).
    bool stored_ = false;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
