#pragma once

#include "ui/application/ZEPAudioProcessorEditor.h"

#include <QPointer>

class QVBoxLayout;

/*
    The editor of the network source (NetworkAudioGenerator): it shows the
    configuration form the network-receive unit makes through its
    configuration-view property, which edits the unit directly. The
    preferences show it in a sheet. Main thread only.
*/
class NetworkAudioGeneratorEditor : public ZEPAudioProcessorEditor
{
public:
    // An editor showing the form of `processor`'s unit (none for a
    // processor that is not a network source).
    explicit NetworkAudioGeneratorEditor(ZEPAudioProcessor *processor, QWidget *parent = nullptr);

    // Shows the form of the new processor's unit in place of the old one;
    // nothing happens when the processor is the one already set. Hides the
    // base's operation, so call it on this class.
    void setProcessor(ZEPAudioProcessor *processor);

    // The unit's form; null when there is none.
    QWidget *view() const noexcept { return view_; }

private:
    void showUnitView();

    QVBoxLayout *layout_;
    QPointer<QWidget> view_;
};
