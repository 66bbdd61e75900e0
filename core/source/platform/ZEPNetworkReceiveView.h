#pragma once

#include <QVariant>
#include <QWidget>

class QComboBox;
class QSpinBox;
class ZEPAudioComponentInstance;

/*
    The network-receive unit's configuration form: port, channels, jitter
    depth (ms) and sample encoding. Shows the unit's configuration when made
    and writes a field (that field only) back to the unit as soon as it is
    edited, then shows the unit's configuration again: a value the unit
    refuses is put back to the unit's, and changes made to the unit
    meanwhile appear and are kept. Main thread only.

    Hosts get it through the unit's configuration-view property, so no code
    is ever loaded from elsewhere.
*/
class ZEPNetworkReceiveView : public QWidget
{
public:
    ZEPNetworkReceiveView(ZEPAudioComponentInstance *unit, QWidget *parent = nullptr);

    // The factory the unit hands out.
    static QWidget *make(ZEPAudioComponentInstance *unit, QWidget *parent);

private:
    void showConfiguration();
    void apply(const QString &key, const QVariant &value);

    ZEPAudioComponentInstance *unit_;
    QSpinBox *port_;
    QSpinBox *channels_;
    QSpinBox *jitterDepth_;
    QComboBox *encoding_;
};
