#pragma once

#include "units/ZEPAudioUnitParameterListener.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class APLAudioUnitAudioProcessor;
class QLabel;
class QSlider;

/*
    The view of a unit that has none of its own: one row per parameter of
    the hosting processor (name, a slider over the parameter's range, the
    value), following every change of the values, from wherever it comes.
    Read-only parameters show a disabled slider. Main thread.
*/
class APLAudioUnitGenericView : public QWidget
{
    Q_OBJECT

public:
    // The rows over the parameters' range map to this many slider steps.
    static constexpr int sliderSteps = 1000;

    explicit APLAudioUnitGenericView(APLAudioUnitAudioProcessor &processor, QWidget *parent = nullptr);
    ~APLAudioUnitGenericView() override;

    // Reads every value again.
    void refresh();

private:
    struct Row
    {
        quint32 identifier = 0;
        float minimum = 0;
        float maximum = 1;
        QSlider *slider = nullptr;
        QLabel *value = nullptr;
    };

    void addRow(const QString &name, const QVariantMap &description);
    void showValue(Row &row, float value);
    static void parameterChanged(void *view, void *object, const ZEPAudioUnitParameter &parameter, float value);

    APLAudioUnitAudioProcessor &processor_;
    std::vector<Row> rows_;
    std::unique_ptr<ZEPAudioUnitParameterListener> listener_;
};
