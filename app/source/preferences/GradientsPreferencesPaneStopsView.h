#pragma once

#include "foundation/observation/ZEPObservations.h"

#include <QWidget>

#include <memory>

class Gradient;
class GradientStop;
class QCheckBox;
class QColorDialog;
class QLineEdit;
class QPushButton;

/*
    The stop editor of a gradient on a vertical level axis (level 0 at the
    bottom, 0 dB at the top, the gradients' level-to-position law): a
    marker per stop and a diamond per midpoint, which the user selects and
    drags, and controls for the selected stop (add, level in dB, colour,
    blend, remove). Only a user-made gradient changes; a factory one can
    be inspected. The end stops at levels 0 and 1 keep their levels and
    are never removed; the top stop has no blend. A dragged stop never
    passes its neighbours; a typed level that is no finite number is
    refused; a midpoint between two stops of one level stays as it is.
    Main thread only.
*/
class GradientsPreferencesPaneStopsView : public QWidget
{
    Q_OBJECT

public:
    // The stop area is inset from the top and bottom of the view.
    static constexpr int stopAreaInset = 17;

    struct Selection
    {
        enum class Kind
        {
            None,
            Stop,
            Midpoint // the midpoint of the stop and the stop following it
        };
        Kind kind = Kind::None;
        std::shared_ptr<GradientStop> stop;
    };

    explicit GradientsPreferencesPaneStopsView(QWidget *parent = nullptr);
    ~GradientsPreferencesPaneStopsView() override;

    const std::shared_ptr<Gradient> &gradient() const noexcept { return gradient_; }
    void setGradient(const std::shared_ptr<Gradient> &gradient);
    const Selection &selection() const noexcept { return selection_; }
    void select(Selection selection);

    // The controls, for the pane to lay out.
    QPushButton *addStopButton() const noexcept { return addStopButton_; }
    QLineEdit *stopLevelText() const noexcept { return stopLevelText_; }
    QPushButton *stopColorWell() const noexcept { return stopColorWell_; }
    QColorDialog *colorPanel() const noexcept { return colorPanel_; }
    QCheckBox *stopBlendButton() const noexcept { return stopBlendButton_; }
    QPushButton *stopRemoveButton() const noexcept { return stopRemoveButton_; }

    // Where a stop's marker and a midpoint's diamond stand (view coordinates).
    QPointF markerCentre(const GradientStop &stop) const;
    QPointF midpointCentre(const GradientStop &stop) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void observeGradient();
    void updateControls();
    void showLevel();
    void addStop();
    void levelDidChange();
    void colorDidChange(const QColor &colour);
    void blendDidChange();
    void removeStop();
    void dragStop(GradientStop &stop, double position);
    void dragMidpoint(GradientStop &stop, double position);
    bool isEditable() const;
    bool isInterior(const GradientStop &stop) const;
    double yForLevel(double level) const;
    double positionForY(double y) const;

    std::shared_ptr<Gradient> gradient_;
    Selection selection_;
    QPushButton *addStopButton_;
    QLineEdit *stopLevelText_;
    QPushButton *stopColorWell_;
    QColorDialog *colorPanel_;
    QCheckBox *stopBlendButton_;
    QPushButton *stopRemoveButton_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
