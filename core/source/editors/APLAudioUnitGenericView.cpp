/*
 * Builds one slider row per entry of the processor's parameter map and keeps the sliders and
 * labels in step with the unit. A user's move goes from the slider through the row's handler to
 * the processor. A change reported by the listener is queued to the view's thread and ends in
 * refresh, which reads every row again.
 */
#include "editors/APLAudioUnitGenericView.h"

#include "units/APLAudioUnitAudioProcessor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSlider>

#include <cmath>

APLAudioUnitGenericView::APLAudioUnitGenericView(APLAudioUnitAudioProcessor &processor, QWidget *parent)
    : QWidget(parent), processor_(processor)
{
    setObjectName(QStringLiteral("genericView"));
    new QFormLayout(this);
    const QVariantMap &parameters = processor_.parameters();
    for (auto entry = parameters.cbegin(); entry != parameters.cend(); ++entry)
        addRow(entry.key(), entry.value().toMap());
    listener_ = std::make_unique<ZEPAudioUnitParameterListener>(&APLAudioUnitGenericView::parameterChanged, this);
    if (ZEPAudioComponentInstance *unit = processor_.audioUnit()) {
        // Registered once the rows exist but before the first refresh, so a change arriving in
        // between is still picked up.
        for (const Row &row : rows_)
            listener_->addParameter(this, {unit, row.identifier, ZEPAudioUnit::GlobalScope, 0});
    }
    refresh();
    adjustSize();
}

APLAudioUnitGenericView::~APLAudioUnitGenericView()
{
    // Waits for a callback in progress before the rows go.
    listener_.reset();
}

void APLAudioUnitGenericView::addRow(const QString &name, const QVariantMap &description)
{
    Row row;
    row.identifier = description.value(QStringLiteral("parameterID")).toUInt();
    row.minimum = description.value(QStringLiteral("minimum")).toFloat();
    row.maximum = description.value(QStringLiteral("maximum")).toFloat();
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    row.slider = new QSlider(Qt::Horizontal, line);
    row.slider->setObjectName(name);
    row.slider->setRange(0, sliderSteps);
    row.slider->setMinimumWidth(200);
    row.slider->setEnabled(description.value(QStringLiteral("isSettable"), true).toBool());
    row.value = new QLabel(line);
    row.value->setMinimumWidth(60);
    layout->addWidget(row.slider);
    layout->addWidget(row.value);
    static_cast<QFormLayout *>(this->layout())->addRow(name, line);
    // The handler keeps an index, not a reference, because a later push_back may move the rows.
    const std::size_t index = rows_.size();
    connect(row.slider, &QSlider::valueChanged, this, [this, index](int position) {
        Row &changed = rows_[index];
        // With a range of 0 to 10, position 250 of 1000 gives 2.5.
        const float value =
            changed.minimum + (changed.maximum - changed.minimum) * float(position) / float(sliderSteps);
        processor_.setValue(value, changed.identifier, ZEPAudioUnit::GlobalScope, 0);
        changed.value->setText(QString::number(double(value), 'g', 4));
    });
    rows_.push_back(row);
}

void APLAudioUnitGenericView::showValue(Row &row, float value)
{
    const float span = row.maximum - row.minimum;
    // The reverse of the slider's handler: 2.5 in 0 to 10 gives 250. A range without a positive
    // span stays at 0, which avoids dividing by zero.
    const int position = span > 0 ? int(std::lround((value - row.minimum) / span * float(sliderSteps))) : 0;
    // Without the blocker, setValue could run the row's handler and write the value, rounded to a
    // slider step, back to the processor.
    const QSignalBlocker blocker(row.slider);
    row.slider->setValue(position);
    row.value->setText(QString::number(double(value), 'g', 4));
}

void APLAudioUnitGenericView::refresh()
{
    for (Row &row : rows_)
        showValue(row, processor_.valueForParameter(row.identifier, ZEPAudioUnit::GlobalScope, 0));
}

// Qt drops queued calls still pending when the view is destroyed.
void APLAudioUnitGenericView::parameterChanged(void *view, void *, const ZEPAudioUnitParameter &, float)
{
    // On the listener's thread: the view reads the values on its own.
    QMetaObject::invokeMethod(static_cast<APLAudioUnitGenericView *>(view), &APLAudioUnitGenericView::refresh,
                              Qt::QueuedConnection);
}
