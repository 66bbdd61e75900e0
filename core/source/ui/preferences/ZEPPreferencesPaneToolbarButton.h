#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class ZEPPreferencesPane;
class ZEPPreferencesPanel;

/*
    A pane's button in a preferences panel's toolbar: an 85 x 50 image
    with its title under it in the palette's text colour, lit (and its
    title in the link colour) when its pane is current. A press shows
    it darkened while the mouse stays over it; releasing it there makes
    its pane current, releasing it elsewhere does nothing.
    Main thread only.
*/
class ZEPPreferencesPaneToolbarButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int width = 85;
    static constexpr int height = 50;

    explicit ZEPPreferencesPaneToolbarButton(QWidget *parent = nullptr);

    ZEPPreferencesPanel *panel() const noexcept { return panel_; }
    void setPanel(ZEPPreferencesPanel *panel) noexcept { panel_ = panel; }
    ZEPPreferencesPane *pane() const noexcept { return pane_; }
    void setPane(ZEPPreferencesPane *pane) noexcept { pane_ = pane; }

    const QString &title() const noexcept { return title_; }
    void setTitle(const QString &title);
    // Either image may be null: the button then shows its title only.
    void setNormalImage(const QImage &image) { normalImage_ = image; }
    void setSelectedImage(const QImage &image) { selectedImage_ = image; }

    bool isSelected() const noexcept { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const noexcept { return highlighted_; }
    void setHighlighted(bool highlighted);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSelection(QPainter &painter) const;
    void paintTitle(QPainter &painter) const;
    QColor titleColour() const;
    void paintImage(QPainter &painter) const;

    ZEPPreferencesPanel *panel_ = nullptr;
    ZEPPreferencesPane *pane_ = nullptr;
    QImage normalImage_;
    QImage selectedImage_;
    QString title_;
    bool selected_ = false;
    bool tracking_ = false;
    bool highlighted_ = false;
};
