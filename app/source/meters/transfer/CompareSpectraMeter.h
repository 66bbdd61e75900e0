#pragma once

#include "meters/transfer/TransferMeter.h"

/*
    The spectrum difference meter: CompareSpectraMeterTraces drawn from
    -`amplitudeRange` (bottom) to +`amplitudeRange` dB (top) over the
    transfer meters' frequency axis. Stored key beyond theirs:
    "amplitudeRange" (dB, default 24). Main thread.
*/
class CompareSpectraMeter : public TransferMeter
{
    METER_CLASS(CompareSpectraMeter)

public:
    struct Key : TransferMeter::Key
    {
        static inline const QString amplitudeRange = QStringLiteral("amplitudeRange");
    };

    CompareSpectraMeter() = default;

    double amplitudeRange() const noexcept { return amplitudeRange_; }
    void setAmplitudeRange(double decibels) { setAndAnnounce(amplitudeRange_, decibels, Key::amplitudeRange); }

    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

protected:
    void addKindProperties(QVariantMap &properties) const override;
    void setKindProperties(const QVariantMap &properties) override;

private:
    double amplitudeRange_ = 0;
};
