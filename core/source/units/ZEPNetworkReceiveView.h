#pragma once

#include <QVariant>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QSpinBox;
class ZEPAudioComponentInstance;

/*
    The network-receive unit's configuration form: the address (a local
    address, or the multicast group to join), the group's source (empty
    for any sender), UDP port, the interface the group is joined on (the
    default route's, or one of this machine's), channels, sample encoding
    and jitter depth (ms). Shows the unit's configuration when made and
    writes a field (that field only) back to the unit as soon as it is
    edited (a text field when editing finishes), then shows the unit's
    configuration again: a value the unit refuses is put back to the
    unit's, and changes made to the unit meanwhile appear and are kept.
    Each control's object name is its configuration key. Main thread only.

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
    void connectFields();
    void showConfiguration();
    void showInterface(const QString &name);
    void apply(const QString &key, const QVariant &value);

    ZEPAudioComponentInstance *unit_;
    QLineEdit *address_;
    QLineEdit *source_;
    QSpinBox *port_;
    QComboBox *interface_;
    QSpinBox *channels_;
    QComboBox *encoding_;
    QSpinBox *jitterDepth_;
};
