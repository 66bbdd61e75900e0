/*
 * Ties an editor widget to the window or popover that shows it, so that one closing leads to one
 * announcement. A window is watched by an event filter, which turns its close event into
 * windowWillClose; a popover is not watched, so close() makes the announcement after closing it.
 * Both paths end in announceClosing, and a null container_ marks that it has already run.
 */
#include "ui/application/ZEPAudioProcessorEditor.h"

#include "foundation/observation/ZEPNotificationCenter.h"
#include "ui/controls/ZEPPopover.h"

#include <QKeyEvent>

namespace {

bool isPopover(const QWidget *container)
{
    return qobject_cast<const ZEPPopover *>(container) != nullptr;
}

} // namespace

ZEPAudioProcessorEditor::ZEPAudioProcessorEditor(ZEPAudioProcessor *processor, QWidget *parent)
    : QWidget(parent), processor_(processor)
{
}

ZEPAudioProcessorEditor::~ZEPAudioProcessorEditor()
{
    processor_ = nullptr;
    watchContainer(false);
}

void ZEPAudioProcessorEditor::watchContainer(bool watch)
{
    if (!container_ || isPopover(container_))
        return;
    if (watch)
        container_->installEventFilter(this);
    else
        container_->removeEventFilter(this);
}

void ZEPAudioProcessorEditor::setContainer(QWidget *container)
{
    if (container == container_)
        return;
    watchContainer(false);
    container_ = container;
    watchContainer(true);
}

void ZEPAudioProcessorEditor::announceClosing()
{
    watchContainer(false);
    // Cleared before the post, so an observer that calls close() from its handler returns at once
    // instead of announcing again.
    container_ = nullptr;
    ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioProcessorEditorWillClose"), nullptr,
                                                {{QStringLiteral("editor"), QVariant::fromValue(this)}});
}

void ZEPAudioProcessorEditor::close()
{
    if (!container_)
        return;
    // Observers may delete the editor; its deletion waits for this call.
    const QPointer<ZEPAudioProcessorEditor> self(this);
    // A window announces through windowWillClose as it closes.
    container_->close();
    // self is tested first because container_ belongs to an editor that may be gone. For a watched
    // window the filter has already cleared container_.
    if (self && container_)
        announceClosing();
}

void ZEPAudioProcessorEditor::close(QObject *)
{
    close();
}

void ZEPAudioProcessorEditor::cancelOperation(QObject *)
{
    close();
}

void ZEPAudioProcessorEditor::windowWillClose()
{
    if (container_)
        announceClosing();
    container_ = nullptr;
}

bool ZEPAudioProcessorEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == container_ && event->type() == QEvent::Close)
        windowWillClose();
    // The base filter returns false, so the window still receives its close event.
    return QWidget::eventFilter(watched, event);
}

void ZEPAudioProcessorEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation(this);
        return;
    }
    QWidget::keyPressEvent(event);
}
