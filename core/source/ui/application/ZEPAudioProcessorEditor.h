#pragma once

#include <QPointer>
#include <QWidget>

class ZEPAudioProcessor;

/*
    The base of every editor of a processor's settings: a widget its owner
    shows in a container, a window or a ZEPPopover. Subclasses build their
    controls in code.

    The editor closes its container on request (Escape, the close action,
    or `close`) and announces every closing, whoever started it, exactly
    once: it posts "ZEPAudioProcessorEditorWillClose" on the default
    notification centre, with no object and the user information
    {"editor": the editor (ZEPAudioProcessorEditor *)}, and forgets the
    container.

    The editor holds neither the processor nor the container: the owner
    keeps the processor alive while the editor exists. Main thread only.
*/
class ZEPAudioProcessorEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ZEPAudioProcessorEditor(ZEPAudioProcessor *processor = nullptr, QWidget *parent = nullptr);
    ~ZEPAudioProcessorEditor() override;

    // Whether the container should let the user resize the editor; no
    // unless a subclass says so.
    virtual bool isUserResizable() const { return false; }

    ZEPAudioProcessor *processor() const noexcept { return processor_; }
    void setProcessor(ZEPAudioProcessor *processor) noexcept { processor_ = processor; }

    // What shows the editor; null when it is not shown.
    QWidget *container() const noexcept { return container_; }
    // Stores the container; when it is a window (not a popover) the editor
    // watches it, so a closing by the user is announced too.
    void setContainer(QWidget *container);

    // Closes the container and announces the closing; does nothing
    // without a container. (This hides QWidget::close: the editor itself
    // is never closed, its container is.)
    void close();
    // The close action.
    void close(QObject *sender);
    // The Escape key.
    void cancelOperation(QObject *sender);
    // The watched window is closing: announces it when a container is set
    // and forgets the container.
    void windowWillClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void announceClosing();
    void watchContainer(bool watch);

    ZEPAudioProcessor *processor_;
    QPointer<QWidget> container_;
};
