#pragma once

#include "meters/window/SettingRow.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

/*
    The rows of the settings every level-measuring trace has, declared
    once for every family's popover: the source (bundle, combine, gain,
    measurement, ballistic), the filter page and the gradient. Each row is
    labelled with its strings key and names its control after its role
    behind a prefix ("traceGainText"; the VU lamp's "LEDBundlePopup"). The
    source's bundle, combine and gain bind any BundleSignalTrace, and the
    filter rows any FilteredMeterTrace, so the time-domain and history
    popovers take those too; a family adds rows of its own keys beside
    them. Main thread only.
*/
class LevelTraceControls
{
public:
    explicit LevelTraceControls(QString namePrefix = QStringLiteral("trace")) : prefix_(std::move(namePrefix)) {}

    // Under the selected trace's pop-up (the prefix "trace") a note says
    // that it sets that trace.
    SettingRow bundleRow() const;
    SettingRow combineRow(const QStringList &combines) const;
    SettingRow gainRow() const;
    SettingRow measurementRow(const QStringList &measurements) const;
    SettingRow ballisticRow() const;
    SettingRow gradientRow() const;
    // The filter page: enabled, type, frequency and bandwidth, the last two
    // labelled "filterFrequency" and "filterBandwidth" unless given. The
    // last two take edits only while the filter is on and show only for
    // the types that read them.
    std::vector<SettingRow> filterRows(const QStringList &filterClasses, const char *frequencyLabel = "filterFrequency",
                                       const char *bandwidthLabel = "filterBandwidth") const;

private:
    QString role(const char *suffix) const { return prefix_ + QLatin1String(suffix); }

    QString prefix_;
};
