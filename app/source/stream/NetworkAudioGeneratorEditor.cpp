/*
 * Swaps the configuration form when the edited processor changes: the old form is deleted, then
 * the new processor's unit is asked for a view factory, and the widget it makes fills the editor's
 * layout.
 */
#include "stream/NetworkAudioGeneratorEditor.h"

#include "stream/NetworkAudioGenerator.h"

#include "units/ZEPAudioComponentInstance.h"
#include "units/ZEPAudioUnitTypes.h"

#include <QVBoxLayout>

NetworkAudioGeneratorEditor::NetworkAudioGeneratorEditor(ZEPAudioProcessor *processor, QWidget *parent)
    : ZEPAudioProcessorEditor(nullptr, parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    // The base was given null, so a processor passed in counts as a change here and gets its form.
    setProcessor(processor);
}

void NetworkAudioGeneratorEditor::setProcessor(ZEPAudioProcessor *processor)
{
    if (processor == this->processor())
        return;
    ZEPAudioProcessorEditor::setProcessor(processor);
    // The old form edits the old processor's unit.
    delete view_;
    // Deleting the form cleared the QPointer, so view() is null unless a new form is made.
    if (processor)
        showUnitView();
}

void NetworkAudioGeneratorEditor::showUnitView()
{
    const auto *generator = dynamic_cast<const NetworkAudioGenerator *>(processor());
    ZEPAudioComponentInstance *unit = generator ? generator->audioUnit() : nullptr;
    if (!unit)
        return;
    ZEPAudioUnitViewFactory factory;
    quint32 size = sizeof factory;
    if (unit->getProperty(ZEPAudioUnit::ConfigurationViewProperty, ZEPAudioUnit::GlobalScope, 0, &factory, &size)
            != ZEPAudioUnit::NoError
        || !factory.makeView)
        return;
    view_ = factory.makeView(unit, this);
    if (view_)
        layout_->addWidget(view_);
}
