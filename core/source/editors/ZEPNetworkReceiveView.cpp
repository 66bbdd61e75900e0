#include "editors/ZEPNetworkReceiveView.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "units/ZEPAudioUnitViewRegistry.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <limits>

#include <net/if.h>

ZEP_REGISTER_AUDIO_UNIT_VIEW(ZEPNetworkReceiveAudioUnit, ZEPNetworkReceiveView::make)

namespace {

template <class Field>
Field *named(Field *field, const QString &key)
{
    field->setObjectName(key);
    return field;
}

QSpinBox *spinBox(const QString &key, int minimum, int maximum, const QString &suffix = {})
{
    auto *box = named(new QSpinBox, key);
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false); // apply finished values only
    return box;
}

// This machine's network interfaces, by name.
QStringList interfaceNames()
{
    QStringList names;
    if (struct if_nameindex *interfaces = if_nameindex()) {
        for (const struct if_nameindex *entry = interfaces; entry->if_index != 0; ++entry)
            names.append(QString::fromLatin1(entry->if_name));
        if_freenameindex(interfaces);
    }
    return names;
}

constexpr std::chrono::milliseconds receptionInterval{250};

QString receptionText(const ZEPNetworkReceiveAudioUnit::Reception &reception)
{
    return ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_reception"))
        .arg(reception.accepted)
        .arg(reception.rejected)
        .arg(reception.underruns);
}

// Below the settings: a disagreement of the stream with the encoding, shown
// only while there is one, and the counts of what arrived. The sheet keeps
// the size it opened with, so the counts' line has room for the largest
// counts from the start.
void addReceptionRows(QFormLayout *form, QLabel *mismatch, QLabel *reception)
{
    mismatch->setWordWrap(true);
    mismatch->setVisible(false);
    form->addRow(mismatch);
    constexpr quint64 largest = std::numeric_limits<quint64>::max();
    reception->setMinimumWidth(reception->fontMetrics().horizontalAdvance(receptionText({largest, largest, largest})));
    form->addRow(reception);
}

// The depth chosen with, beside it, the depth in use, which the packets
// arriving may make longer.
QWidget *depthRow(QSpinBox *chosen, QLabel *inUse)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chosen);
    layout->addWidget(inUse, 1);
    return row;
}

QString depthInUseText(double milliseconds)
{
    return ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_jitterDepthInUse")).arg(milliseconds, 0, 'f', 1);
}

QVariantMap unitConfiguration(ZEPAudioComponentInstance *unit)
{
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    // The unit always has a configuration; without one the form shows empty fields.
    if (unit)
        (void)unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, ZEPAudioUnit::GlobalScope, 0,
                                &configuration, &size);
    return configuration;
}

class NetworkReceiveForm : public QWidget
{
public:
    NetworkReceiveForm(ZEPAudioComponentInstance *unit, QWidget *parent);

private:
    void connectFields();
    void showConfiguration();
    void showInterface(const QString &name);
    void apply(const QString &key, const QVariant &value);
    void showReception();
    void showDepthInUse();

    ZEPAudioComponentInstance *unit_;
    QLineEdit *address_;
    QLineEdit *source_;
    QSpinBox *port_;
    QComboBox *interface_;
    QSpinBox *channels_;
    QComboBox *encoding_;
    QSpinBox *jitterDepth_;
    QLabel *jitterDepthInUse_;
    QLabel *mismatch_;
    QLabel *reception_;
    QTimer receptionTimer_;
};

} // namespace

NetworkReceiveForm::NetworkReceiveForm(ZEPAudioComponentInstance *unit, QWidget *parent)
    : QWidget(parent),
      unit_(unit),
      address_(named(new QLineEdit, QStringLiteral("address"))),
      source_(named(new QLineEdit, QStringLiteral("source"))),
      port_(spinBox(QStringLiteral("port"), 0, 65535)),
      interface_(named(new QComboBox, QStringLiteral("interface"))),
      channels_(spinBox(QStringLiteral("numberOfChannels"), 1, 64)),
      encoding_(named(new QComboBox, QStringLiteral("encoding"))),
      jitterDepth_(spinBox(QStringLiteral("jitterDepth"), 1, int(ZEPNetworkReceiveAudioUnit::maximumJitterDepth),
                           ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_millisecondsSuffix")))),
      jitterDepthInUse_(named(new QLabel, QStringLiteral("jitterDepthInUse"))),
      mismatch_(named(new QLabel, QStringLiteral("mismatch"))),
      reception_(named(new QLabel, QStringLiteral("reception")))
{
    encoding_->addItems({QStringLiteral("L16"), QStringLiteral("L24")});
    interface_->addItem(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_defaultInterface")), QString());
    for (const QString &name : interfaceNames())
        interface_->addItem(name, name);
    auto *form = new QFormLayout(this);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_address")), address_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_source")), source_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_port")), port_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_interface")), interface_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_channels")), channels_);
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_encoding")), encoding_);
    // The longest depth in use, so the sheet that keeps its first size has
    // room for it.
    jitterDepthInUse_->setMinimumWidth(jitterDepthInUse_->fontMetrics().horizontalAdvance(
        depthInUseText(double(ZEPNetworkReceiveAudioUnit::maximumJitterDepth))));
    form->addRow(ZEPLocalizedString(QStringLiteral("ZEPNetworkReceiveView_jitterDepth")),
                 depthRow(jitterDepth_, jitterDepthInUse_));
    addReceptionRows(form, mismatch_, reception_);
    showConfiguration();
    connectFields();
    // While the form is open, what arrives is shown as it goes.
    connect(&receptionTimer_, &QTimer::timeout, this, [this] { showReception(); });
    receptionTimer_.start(receptionInterval);
    // A disagreement read under the encoding or channels just left is gone
    // (the next packets tell), after the change went to the unit.
    connect(encoding_, &QComboBox::currentTextChanged, this, [this] { showReception(); });
    connect(channels_, &QSpinBox::valueChanged, this, [this] { showReception(); });
    showReception();
}

void NetworkReceiveForm::connectFields()
{
    for (QSpinBox *box : {port_, channels_, jitterDepth_})
        connect(box, &QSpinBox::valueChanged, this,
                [this, box](int value) { apply(box->objectName(), qint64(value)); });
    for (QLineEdit *field : {address_, source_})
        connect(field, &QLineEdit::editingFinished, this,
                [this, field] { apply(field->objectName(), field->text().trimmed()); });
    connect(interface_, &QComboBox::activated, this,
            [this](int index) { apply(interface_->objectName(), interface_->itemData(index)); });
    connect(encoding_, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { apply(encoding_->objectName(), text); });
}

void NetworkReceiveForm::showConfiguration()
{
    const QVariantMap configuration = unitConfiguration(unit_);
    const QSignalBlocker blockers[] = {
        QSignalBlocker(address_),  QSignalBlocker(source_),   QSignalBlocker(port_),       QSignalBlocker(interface_),
        QSignalBlocker(channels_), QSignalBlocker(encoding_), QSignalBlocker(jitterDepth_)};
    address_->setText(configuration.value(QStringLiteral("address")).toString());
    source_->setText(configuration.value(QStringLiteral("source")).toString());
    port_->setValue(configuration.value(QStringLiteral("port")).toInt());
    showInterface(configuration.value(QStringLiteral("interface")).toString());
    channels_->setValue(configuration.value(QStringLiteral("numberOfChannels")).toInt());
    encoding_->setCurrentText(configuration.value(QStringLiteral("encoding")).toString());
    jitterDepth_->setValue(configuration.value(QStringLiteral("jitterDepth")).toInt());
    showDepthInUse();
}

void NetworkReceiveForm::showDepthInUse()
{
    const auto *receiver = dynamic_cast<const ZEPNetworkReceiveAudioUnit *>(unit_);
    jitterDepthInUse_->setVisible(receiver);
    if (receiver)
        jitterDepthInUse_->setText(depthInUseText(receiver->jitterDepthInUse()));
}

void NetworkReceiveForm::showReception()
{
    const auto *receiver = dynamic_cast<const ZEPNetworkReceiveAudioUnit *>(unit_);
    if (!receiver)
        return;
    const QString mismatch = receiver->mismatchText();
    mismatch_->setText(mismatch);
    mismatch_->setVisible(!mismatch.isEmpty());
    reception_->setText(receptionText(receiver->reception()));
    showDepthInUse();
}

void NetworkReceiveForm::showInterface(const QString &name)
{
    // An interface that is gone (a stored configuration from elsewhere)
    // still shows by its name.
    if (interface_->findData(name) < 0)
        interface_->addItem(name, name);
    interface_->setCurrentIndex(interface_->findData(name));
}

void NetworkReceiveForm::apply(const QString &key, const QVariant &value)
{
    if (!unit_)
        return;
    // Only the edited field: the others may have changed in the unit since
    // the form last showed them.
    // A value the unit refuses is put back to the unit's by showing its
    // configuration again.
    const QVariantMap configuration{{key, value}};
    (void)unit_->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, ZEPAudioUnit::GlobalScope, 0,
                             &configuration, sizeof configuration);
    showConfiguration();
}

QWidget *ZEPNetworkReceiveView::make(ZEPAudioComponentInstance *unit, QWidget *parent)
{
    return new NetworkReceiveForm(unit, parent);
}
