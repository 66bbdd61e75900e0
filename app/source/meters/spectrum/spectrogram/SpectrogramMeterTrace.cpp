/*
 * Turns audio into the scrolling picture: each transform of a block is reduced to band levels,
 * coloured by the gradient and written as one column of a ring of pixels. Two locks divide the
 * state. The traces' lock covers the changes of layout, interpolation and gradient, and the bitmap
 * lock covers the pixels with their size and newest column. A change of interpolation or transform
 * lays out the bands again and then rebuilds the picture, while a change of the meter's width or
 * speed only rebuilds it; both start an empty picture.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterTrace.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/measure/SpectrumBandLayout.h"
#include "meters/measure/SpectrumBandValue.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/MeterSettingsProvider.h"
#include "meters/spectrum/spectrogram/SpectrogramMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

REGISTER_METER_TRACE(SpectrogramMeterTrace)

namespace {

// Maps 0 to 1 onto the full 16 bits, cutting the fraction: 0.5 gives 32767, and values outside the
// range go to its ends.
quint16 pixelComponent(double component) noexcept
{
    return quint16(std::trunc(std::clamp(component, 0.0, 1.0) * 65535.0));
}

} // namespace

// The band buffer is created at its full capacity, so later layouts only set how many frames of it
// are used. Without a shared settings provider the gradient stays null and columns come out
// transparent.
SpectrogramMeterTrace::SpectrogramMeterTrace()
    : SpectrumFrontEndTrace(defaultResolution, largestResolution), bands_(ZEPAudioBufferList::create(1, bandCapacity))
{
    if (const MeterSettingsProvider *lookup = MeterSettingsProvider::shared())
        gradient_ = lookup->gradientForIdentifier(QStringLiteral("excitement"));
}

SpectrogramMeterTrace::~SpectrogramMeterTrace() = default;

void SpectrogramMeterTrace::setInterpolation(qint64 interpolation)
{
    // Clamping before the conversion keeps -1 from wrapping round to the largest unsigned value;
    // it becomes 0.
    const auto held = unsigned(std::clamp<qint64>(interpolation, 0, std::numeric_limits<unsigned>::max()));
    const unsigned old = this->interpolation();
    if (held == old)
        return;
    changeUnderTracesLock([&] { interpolation_.store(held, std::memory_order_relaxed); });
    // The bands and the picture follow the new value before it is announced, so observers find
    // them in agreement.
    relayBands();
    didChangeValue(Key::interpolation, old, held);
}

void SpectrogramMeterTrace::setGradient(const std::shared_ptr<Gradient> &gradient)
{
    setAndAnnounce(gradient_, gradient, Key::gradient, underTracesLock());
}

QSize SpectrogramMeterTrace::bitmapSize() const
{
    std::lock_guard lock(bitmapLock_);
    return QSize(int(columns_), int(rows_));
}

QSize SpectrogramMeterTrace::copyBitmap(std::vector<quint16> &pixels) const
{
    std::lock_guard lock(bitmapLock_);
    // The caller's buffer is reused from copy to copy, so its storage need not grow while the
    // picture keeps its size.
    pixels.resize(pixels_.size());
    // Each row oldest to newest: from the column after the newest on.
    const quint64 oldest = columns_ > 0 ? (newestColumn_ + 1) % columns_ : 0;
    const quint64 rowValues = columns_ * valuesPerPixel;
    // With 5 columns and the newest at 1, the oldest is 2: columns 2, 3 and 4 are copied first,
    // then 0 and 1 behind them at offset 3.
    const quint64 older = (columns_ - oldest) * valuesPerPixel;
    for (quint64 row = 0; row < rows_; ++row) {
        const quint16 *from = pixels_.data() + row * rowValues;
        quint16 *to = pixels.data() + row * rowValues;
        std::copy(from + oldest * valuesPerPixel, from + rowValues, to);
        std::copy(from, from + oldest * valuesPerPixel, to + older);
    }
    return QSize(int(columns_), int(rows_));
}

// A column stands for one FFT length of samples: at speed 0, 8192 samples over 512 per point make
// it 16 points wide.
double SpectrogramMeterTrace::pointsPerColumn() const noexcept
{
    const quint64 samples = SpectrogramMeter::samplesPerPoint(meterSpeed_);
    return samples > 0 ? double(fftLength()) / double(samples) : 0.0;
}

void SpectrogramMeterTrace::setMeter(Meter *meter) noexcept
{
    // The old meter has to be read before the base class call replaces it.
    if (const Meter *old = this->meter())
        observations_.forget(*old);
    SpectrumFrontEndTrace::setMeter(meter);
    auto *spectrogram = dynamic_cast<SpectrogramMeter *>(meter);
    // A trace leaving its meter may still be analysed until it is out of
    // the list: it keeps its picture.
    if (!spectrogram)
        return;
    // The width and speed are kept as copies, which rebuildBitmap and pointsPerColumn use instead
    // of asking the meter.
    const auto follow = [this, spectrogram](const ZEPObservedChange &) {
        meterWidth_ = spectrogram->width();
        meterSpeed_ = spectrogram->speed();
        rebuildBitmap();
    };
    observations_.observe(*spectrogram, {SpectrogramMeter::Key::width, SpectrogramMeter::Key::speed}, follow);
    // Called once by hand so that the picture fits the new meter before anything on it changes.
    follow({});
}

void SpectrogramMeterTrace::transformDidChange()
{
    relayBands();
}

void SpectrogramMeterTrace::relayBands()
{
    const double rate = sampleRate();
    // Without a rate there are no bands to lay out; the picture and layout stay as they are until
    // this runs again with one.
    if (!(rate > 0))
        return;
    const quint64 bands = std::min(SpectrumBandGrid::bandCount(interpolation(), fftLength(), rate), bandCapacity);
    // The layout is built before the lock is taken, so the lock is held only for the frame count
    // and a pointer swap. The old layout is destroyed when this method returns, again outside the
    // lock.
    std::unique_ptr<SpectrumBandLayout> layout = SpectrumBandGrid::layout(interpolation(), rate, fftLength(), bands);
    changeUnderTracesLock([&] {
        (void)bands_->setFrames(bands); // within the capacity
        layout_.swap(layout);
    });
    rebuildBitmap();
}

void SpectrogramMeterTrace::rebuildBitmap()
{
    const double rate = sampleRate();
    const quint64 n = fftLength();
    if (!(rate > 0) || n == 0)
        return;
    const quint64 rows = std::min(SpectrumBandGrid::bandCount(interpolation(), n, rate), bandCapacity);
    const quint64 samples = SpectrogramMeter::samplesPerPoint(meterSpeed_);
    // Enough columns to cover the width, rounded up: 650 points at speed 0 with an FFT length of
    // 8192 need 40.625, so 41.
    const double wanted = std::ceil(std::max(meterWidth_, 0.0) * double(samples) / double(n));
    const quint64 room = rows > 0 ? maximumBitmapBytes / (rows * valuesPerPixel * sizeof(quint16)) : 0;
    // The number of columns is cut to what the byte limit allows. The minimum is taken as doubles,
    // so a huge or infinite width is cut down before the conversion to an integer.
    const quint64 columns = rows > 0 ? quint64(std::min(wanted, double(room))) : 0;
    // Allocating and zeroing happen before the lock, which then covers only the swap and the new
    // sizes.
    std::vector<quint16> pixels(columns * rows * valuesPerPixel, 0);
    {
        std::lock_guard lock(bitmapLock_);
        pixels_.swap(pixels);
        columns_ = columns;
        rows_ = rows;
        // Starting at the last column makes the first write wrap round to column 0.
        newestColumn_ = columns > 0 ? columns - 1 : 0;
    }
    // The old picture goes here, outside the lock.
    pixels.clear();
    // Announced after the lock is released, because bitmapSize and copyBitmap take that lock
    // themselves.
    didChangeValue(Key::bitmapSize, {}, QSize(int(columns), int(rows)));
}

void SpectrogramMeterTrace::clear()
{
    SpectrumFrontEndTrace::clear();
    bands_->clear();
    std::lock_guard lock(bitmapLock_);
    // The size and the ring position stay: with every pixel transparent it does not matter which
    // column is the newest.
    std::fill(pixels_.begin(), pixels_.end(), quint16(0));
}

// relayBands swaps layout_ under the traces' lock and this method does not take it, so it has to
// be called with that lock held. Each transform handed to the lambda fills the bands and adds one
// column.
void SpectrogramMeterTrace::analyze(const ZEPAudioBufferList &block) noexcept
{
    const double rate = sampleRate();
    const bool pink = isPink();
    const quint64 count = bands_->frames();
    (void)transformBlock(block, 0, [&](const SpectrumTransform &transform) {
        if (layout_)
            layout_->fill(SpectrumBandValue(transform, rate, pink), bands_->channel(0), count);
        writeColumn();
    });
}

void SpectrogramMeterTrace::writeColumn() noexcept
{
    const float *levels = bands_->channel(0);
    const quint64 count = bands_->frames();
    std::lock_guard lock(bitmapLock_);
    // An empty picture must stop here, since the ring step below divides by the number of columns.
    if (columns_ == 0 || rows_ == 0)
        return;
    // The columns form a ring: the newest overwrites the oldest, so a
    // column costs its own pixels, not a move of the whole picture.
    newestColumn_ = (newestColumn_ + 1) % columns_;
    const Gradient *gradient = gradient_.get();
    // The bands and the picture are resized under different locks, one after the other, so their
    // counts can differ briefly; the smaller one keeps both reads and writes in range.
    for (quint64 row = 0; row < std::min(count, rows_); ++row) {
        // Pixels lie row by row: with 40 columns, row 2 of column 5 is pixel 85.
        quint16 *pixel = pixels_.data() + (row * columns_ + newestColumn_) * valuesPerPixel;
        // Without a gradient these zeros are written, so the column still replaces the oldest one,
        // as a transparent one.
        double red = 0, green = 0, blue = 0, alpha = 0;
        if (gradient)
            gradient->getColorRed(red, green, blue, alpha, levels[row]);
        pixel[0] = pixelComponent(red);
        pixel[1] = pixelComponent(green);
        pixel[2] = pixelComponent(blue);
        pixel[3] = pixelComponent(alpha);
    }
}

void SpectrogramMeterTrace::addKindProperties(QVariantMap &properties) const
{
    properties.insert(Key::interpolation, qint64(interpolation()));
    // The gradient is stored by its identifier; without one the key is left out, and reading such
    // settings back leaves the trace's gradient alone.
    if (gradient_)
        properties.insert(Key::gradient, gradient_->identifier());
}

void SpectrogramMeterTrace::setKindProperties(const QVariantMap &properties)
{
    if (auto interpolation = ZEPPlist::integer(properties, {Key::interpolation}))
        setInterpolation(*interpolation);
    if (auto identifier = ZEPPlist::string(properties, {Key::gradient})) {
        const MeterSettingsProvider *lookup = MeterSettingsProvider::shared();
        // Without a provider the stored identifier cannot be looked up, and the trace is left with
        // no gradient.
        setGradient(lookup ? lookup->gradientForIdentifier(*identifier) : nullptr);
    }
}
