#pragma once

#include "meters/window/SettingRow.h"

#include <QString>
#include <QStringList>

#include <vector>

class BallisticsPopUpButton;
class BundlesPopUpButton;
class GradientsPopUpButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class ZEPSettingBindings;

/*
    The settings every level-measuring trace has (bar, needle and
    numerical), bound the same way in each family's popover: the source
    (bundle, combine, gain, measurement, ballistic), the filter, the name,
    the gradient and the enabled and hidden switches. A family lists its
    controls here (null for one it does not have) and binds its own keys
    beside them. The source's bundle, combine and gain bind any
    BundleSignalTrace, and the filter, name and switches any
    FilteredMeterTrace, so the time-domain popovers list those too.
    Main thread only.
*/
struct LevelTraceControls
{
    // Rows name their controls after their role behind the prefix
    // ("traceGainText", "LEDBundlePopup").
    explicit LevelTraceControls(QString namePrefix = QStringLiteral("trace")) : prefix_(std::move(namePrefix)) {}

    // The rows of the shared settings, each labelled with its strings key.
    SettingRow bundleRow() const;
    SettingRow combineRow(const QStringList &combines) const;
    SettingRow gainRow() const;
    SettingRow measurementRow(const QStringList &measurements) const;
    SettingRow ballisticRow() const;
    SettingRow gradientRow() const;
    // The filter page: enabled, type, frequency and bandwidth, the last two
    // labelled "filterFrequency" and "filterBandwidth" unless given.
    std::vector<SettingRow> filterRows(const QStringList &filterClasses, const char *frequencyLabel = "filterFrequency",
                                       const char *bandwidthLabel = "filterBandwidth") const;

    BundlesPopUpButton *bundle = nullptr;
    QComboBox *combine = nullptr;
    QLineEdit *gain = nullptr;
    QComboBox *measurement = nullptr;
    BallisticsPopUpButton *ballistic = nullptr;
    QCheckBox *filterEnabled = nullptr;
    QComboBox *filterClassName = nullptr;
    QLineEdit *filterFrequency = nullptr;
    QLineEdit *filterBandwidth = nullptr;
    QLineEdit *name = nullptr;
    GradientsPopUpButton *gradient = nullptr;
    QCheckBox *enabled = nullptr;
    QCheckBox *hidden = nullptr;

    // Adds a binding for every control present to the table, and names
    // each control after its role behind the prefix ("traceGainText").
    void bind(ZEPSettingBindings &bindings, const QString &namePrefix = QStringLiteral("trace")) const;

private:
    QString role(const char *suffix) const { return prefix_ + QLatin1String(suffix); }

    QString prefix_;
};
