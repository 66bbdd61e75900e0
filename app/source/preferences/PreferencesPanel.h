#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

/*
    The application's preferences window, titled "Preferences". The panes
    come later: for now the window names the pane it was opened at.
    Main thread.
*/
class PreferencesPanel : public QObject
{
    Q_OBJECT

public:
    explicit PreferencesPanel(QObject *parent = nullptr);
    ~PreferencesPanel() override;

    QWidget *window() const noexcept { return window_.get(); }
    // The pane last opened; empty before.
    QString currentPane() const { return currentPane_; }

    // Makes the pane of that class the current one (an empty name keeps
    // the current pane), then brings the window to the front.
    void openPane(const QString &paneClassName);

private:
    std::unique_ptr<QWidget> window_;
    QLabel *paneLabel_ = nullptr;
    QString currentPane_;
};
