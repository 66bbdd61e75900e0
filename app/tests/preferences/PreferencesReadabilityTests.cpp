#include "meters/settings/DefaultsKey.h"
#include "support/EventLoopWait.h"
#include "support/PreferencesPaneFixture.h"
#include "support/VirtualDevices.h"
#include "ui/application/ZEPApplication.h"
#include "ui/preferences/ZEPPreferencesPane.h"
#include "ui/preferences/ZEPPreferencesPaneToolbarButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in an area of a picture: its commonest
// colour is the background, the colour furthest from it the text's.
double textContrast(const QImage &picture, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000];
    if (counts.isEmpty())
        return 0;
    QRgb background = counts.constBegin().key();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    double best = 1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        best = std::max(best, contrast(it.key(), background));
    return best;
}

// A rectangle of the window in its picture's device pixels.
QRect inDevicePixels(const QRect &inWindow, qreal scale)
{
    return {QPoint(int(inWindow.left() * scale), int(inWindow.top() * scale)),
            QSize(int(inWindow.width() * scale), int(inWindow.height() * scale))};
}

// Where a widget's text stands, in the window's device pixels.
QRect textArea(const QWidget &widget, const QWidget &window, qreal scale)
{
    QRect local = widget.rect();
    if (const auto *box = qobject_cast<const QCheckBox *>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        local = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    } else if (const auto *radio = qobject_cast<const QRadioButton *>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        local = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    }
    return inDevicePixels(QRect(widget.mapTo(&window, local.topLeft()), local.size()), scale);
}

// The text a label or check box shows whole: none is cut.
bool showsWhole(const QWidget &widget, const QString &text)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        if (label->wordWrap())
            return label->heightForWidth(label->contentsRect().width()) <= label->contentsRect().height();
        return label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    }
    return widget.sizeHint().width() <= widget.width();
}

// Turns the first command of an outline of commands off with the space
// bar on its check box, as the user does, so its row shows dimmed.
void turnOffFirstCommand(QTreeView &outline)
{
    QAbstractItemModel *model = outline.model();
    if (!model || model->rowCount() == 0 || model->columnCount() < 2)
        return;
    const QModelIndex group = model->index(0, 0);
    if (model->rowCount(group) == 0)
        return;
    const QModelIndex box = model->index(0, 1, group);
    if (box.data(Qt::CheckStateRole).value<Qt::CheckState>() != Qt::Checked)
        return;
    outline.setFocus();
    outline.setCurrentIndex(box);
    QTest::keyClick(&outline, Qt::Key_Space);
    QCoreApplication::processEvents(); // the pane refills the outline after the change
    outline.selectionModel()->clear(); // the row shows as it does unselected
    EXPECT_EQ(model->index(0, 1, model->index(0, 0)).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked)
        << "the first command is turned off";
}

// The panel over the program's own commands, so the shortcuts pane lists
// its menus; the test leaves the application without them, as it was.
class PreferencesReadabilityTest : public PreferencesPaneFixture<ZEPPreferencesPane>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(ZEPApplication::sharedApplication(), nullptr);
        ZEPApplication::sharedApplication()->loadDefaultCommands();
    }
    void TearDown() override
    {
        PreferencesPaneFixture::TearDown();
        panel.reset();
        ZEPApplication::sharedApplication()->loadDefaultCommands(QStringLiteral(":/app/no-such-commands.plist"));
    }
};

} // namespace

// Every pane, opened through its toolbar button, in the application's own
// palette and style: each label and check box reads at WCAG's 4.5:1 on
// what is drawn behind it and shows its text whole, every pane button's
// title too, and every row of a table or outline fits its column and
// reads at 4.5:1, a command turned off (shown dimmed) too. The
// panes once drew the palette's light text on a light grey ground, the
// buttons' titles dark grey on the dark toolbar, and the shortcuts'
// outline cut its commands to "Mir…".
TEST_F(PreferencesReadabilityTest, EveryPaneReadsInTheApplicationsPalette)
{
    // The Output pane shows its routing matrix for a stereo device.
    const ScopedVirtualAudioDevice speakers{virtualDeviceConfiguration("readability-stereo", 0, 2)};
    ASSERT_TRUE(defaults.setObject(QStringLiteral("readability-stereo"), DefaultsKey::outputDeviceUID));
    open(QStringLiteral("GeneralPreferencesPane"));
    QWidget &window = *panel->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, waitGuardMilliseconds));
    for (const auto &shown : panel->panes()) {
        if (shown->isHidden())
            continue;
        QTest::mouseClick(shown->toolbarButton(), Qt::LeftButton);
        ASSERT_EQ(panel->currentPane(), shown->className());
        for (auto *outline : shown->view()->findChildren<QTreeView *>()) {
            turnOffFirstCommand(*outline);
            outline->expandAll();
        }
        QCoreApplication::processEvents();
        const QImage picture = window.grab().toImage();
        const qreal scale = picture.devicePixelRatio();
        const std::string paneName = shown->className().toStdString();

        for (QWidget *widget : shown->view()->findChildren<QWidget *>()) {
            QString text;
            if (const auto *label = qobject_cast<QLabel *>(widget))
                text = label->text();
            else if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget))
                text = qobject_cast<QAbstractButton *>(widget)->text();
            // Dimmed (disabled) controls need not meet the bar.
            if (text.trimmed().isEmpty() || !widget->isVisible() || !widget->isEnabled())
                continue;
            const std::string what = paneName + " \"" + text.toStdString() + "\"";
            EXPECT_GE(textContrast(picture, textArea(*widget, window, scale)), 4.5) << what;
            EXPECT_TRUE(showsWhole(*widget, text)) << what << " is cut";
        }

        for (QAbstractItemView *table : shown->view()->findChildren<QAbstractItemView *>()) {
            if (!table->isVisible() || !table->model())
                continue;
            const QFontMetrics metrics(table->font());
            QStyle *style = table->style();
            const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
            const std::function<void(const QModelIndex &)> check = [&](const QModelIndex &parent) {
                for (int row = 0; row < table->model()->rowCount(parent); ++row) {
                    for (int column = 0; column < table->model()->columnCount(parent); ++column) {
                        const QModelIndex index = table->model()->index(row, column, parent);
                        const QString text = index.data().toString();
                        const QRect cell = table->visualRect(index);
                        const QRect wholeCell = cell.intersected(table->viewport()->rect());
                        // A check box alone in its cell (the output routing's
                        // matrix), empty, stands out from the cell at WCAG's
                        // 3:1 for controls.
                        if (text.isEmpty() && !cell.isEmpty() && wholeCell == cell
                            && index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Unchecked
                            && (index.flags() & Qt::ItemIsUserCheckable)) {
                            const QRect inWindow(table->viewport()->mapTo(&window, cell.topLeft()), cell.size());
                            EXPECT_GE(textContrast(picture, inDevicePixels(inWindow, scale)), 3.0)
                                << paneName << " empty check box at row " << row << ", column " << column;
                        }
                        if (text.isEmpty() || cell.isEmpty())
                            continue;
                        // The text stands inside its margins, after a check box.
                        int room = cell.width() - 2 * textMargin;
                        if (index.data(Qt::CheckStateRole).isValid())
                            room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table) + 2 * textMargin;
                        EXPECT_LE(metrics.horizontalAdvance(text), room)
                            << paneName << " \"" << text.toStdString() << "\" is cut in column " << column;
                        // A row shown dimmed (a command turned off) reads too.
                        const QRect shownCell = cell.intersected(table->viewport()->rect());
                        if (shownCell.height() == cell.height()) {
                            const QRect inWindow(table->viewport()->mapTo(&window, shownCell.topLeft()),
                                                 shownCell.size());
                            EXPECT_GE(textContrast(picture, inDevicePixels(inWindow, scale)), 4.5)
                                << paneName << " \"" << text.toStdString() << "\" in column " << column;
                        }
                    }
                    const QModelIndex first = table->model()->index(row, 0, parent);
                    if (table->model()->hasChildren(first))
                        check(first);
                }
            };
            check(QModelIndex());
        }

        for (const auto &other : panel->panes()) {
            if (other->isHidden())
                continue;
            const ZEPPreferencesPaneToolbarButton &button = *other->toolbarButton();
            const std::string what = paneName + " front, button \"" + button.title().toStdString() + "\"";
            // The title stands in the bottom 16 points of the button.
            const QRect titleStrip(button.mapTo(&window, QPoint(0, button.QWidget::height() - 16)),
                                   QSize(button.QWidget::width(), 16));
            EXPECT_GE(textContrast(picture, inDevicePixels(titleStrip, scale)), 4.5) << what;
            QFont font = button.font();
            font.setPixelSize(11);
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(button.title()), button.QWidget::width())
                << what << " is cut";
        }
    }
}
