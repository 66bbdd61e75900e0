#pragma once

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <functional>

/*
    What the meter windows' image buttons share: one image per state name,
    the current state, and an action performed with the button as its
    argument. It draws the current state's image at its origin. Subclasses
    decide how the mouse moves the state. Main thread only.
*/
class ImageStateButton : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void(ImageStateButton *sender)>;

    explicit ImageStateButton(QWidget *parent = nullptr);

    // The image for a state name; a null pixmap removes it.
    void setImage(const QPixmap &image, const QString &state);
    QPixmap image(const QString &state) const { return stateImages_.value(state); }

    // An equal state is ignored; another one is kept and redrawn.
    void setState(const QString &state);
    const QString &state() const noexcept { return state_; }

    // The action (target and selector in one); none does nothing.
    void setAction(Action action) { action_ = std::move(action); }
    // Performs the action with this button as the sender.
    void performAction();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHash<QString, QPixmap> stateImages_;
    QString state_;
    Action action_;
};
