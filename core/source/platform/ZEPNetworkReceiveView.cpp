#include "platform/ZEPNetworkReceiveView.h"

#include "platform/ZEPNetworkReceiveAudioUnit.h"
#include "shared/ZEPLocalizedString.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>

#include <utility>

namespace {

QSpinBox *spinBox(int minimum, int maximum, const QString &suffix = {})
{
    auto *box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false); // apply finished values only
    return box;
}

QVariantMap unitConfiguration(ZEPAudioComponentInstance *unit)
{
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    if (unit)
        unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, ZEPAudioUnit::GlobalScope, 0,
                          &configuration, &size);
    return configuration;
}

} // namespace

ZEPNetworkReceiveView::ZEPNetworkReceiveView(ZEPAudioComponentInstance *unit, QWidget *parent)
    : QWidget(parent),
      unit_(unit),
      port_(spinBox(0, 65535)),
      channels_(spinBox(1, 64)),
      jitterDepth_(spinBox(1, int(ZEPNetworkReceiveAudioUnit::maximumJitterDepth), ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_millisecondsSuffix")))),
      encoding_(new QComboBox)
{
    encoding_->addItems({QStringLiteral("L16"), QStringLiteral("L24")});
    auto *form = new QFormLayout(this);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_port")), port_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_channels")), channels_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_jitterDepth")), jitterDepth_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_encoding")), encoding_);
    showConfiguration();
    const std::pair<QSpinBox *, QString> boxes[] = {{port_, QStringLiteral("port")},
                                                    {channels_, QStringLiteral("numberOfChannels")},
                                                    {jitterDepth_, QStringLiteral("jitterDepth")}};
    for (const auto &[box, key] : boxes)
        connect(box, &QSpinBox::valueChanged, this, [this, key = key](int value) { apply(key, qint64(value)); });
    connect(encoding_, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { apply(QStringLiteral("encoding"), text); });
}

QWidget *ZEPNetworkReceiveView::make(ZEPAudioComponentInstance *unit, QWidget *parent)
{
    return new ZEPNetworkReceiveView(unit, parent);
}

void ZEPNetworkReceiveView::showConfiguration()
{
    const QVariantMap configuration = unitConfiguration(unit_);
    const QSignalBlocker blockers[] = {QSignalBlocker(port_), QSignalBlocker(channels_), QSignalBlocker(jitterDepth_),
                                       QSignalBlocker(encoding_)};
    port_->setValue(configuration.value(QStringLiteral("port")).toInt());
    channels_->setValue(configuration.value(QStringLiteral("numberOfChannels")).toInt());
    jitterDepth_->setValue(configuration.value(QStringLiteral("jitterDepth")).toInt());
    encoding_->setCurrentText(configuration.value(QStringLiteral("encoding")).toString());
}

void ZEPNetworkReceiveView::apply(const QString &key, const QVariant &value)
{
    if (!unit_)
        return;
    // Only the edited field: the others may have changed in the unit since
    // the form last showed them.
    const QVariantMap configuration{{key, value}};
    unit_->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, ZEPAudioUnit::GlobalScope, 0, &configuration,
                       sizeof configuration);
    showConfiguration();
}
