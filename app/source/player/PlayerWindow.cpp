#include "player/PlayerWindow.h"

#include "foundation/text/ZEPLocalizedString.h"
#include "player/PlayerFooterView.h"
#include "player/PlayerHeaderView.h"
#include "player/PlayerPlaylistColumnWidths.h"
#include "player/PlayerPlaylistModel.h"
#include "player/PlayerPlaylistRowDelegate.h"
#include "player/PlayerSlider.h"
#include "player/PlayerVolumeControl.h"
#include "player/PlayerVolumeSlider.h"
#include "player/PlayerWindowLayout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int playerHeaderHeight = 84;
constexpr int playerFooterHeight = 32;
constexpr int playerControlsRowHeight = 32;
constexpr int playerEdgeMargin = 8;

template <class Widget>
Widget *playerControl(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *playerButton(const char *name)
{
    auto *button = playerControl(new QPushButton, name);
    button->setText(ZEPLocalizedString(QStringLiteral("Player_") + QString::fromLatin1(name)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The note beside the footer's buttons: two lines of small text in a warm
// yellow, so it is seen without shouting.
QLabel *playerSourceNote()
{
    auto *note = playerControl(new QLabel, "sourceNoteText");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = note->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    note->setFont(font);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QColor::fromHsvF(0.13f, 0.45f, 0.95f));
    note->setPalette(palette);
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    note->hide();
    return note;
}

// Select All, Delete and the list's keys act on its rows (ZEPListTableView).
ZEPListTableView *playerPlaylistTable()
{
    auto *table = playerControl(new ZEPListTableView, "playlistTable");
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    table->setShowGrid(false);
    table->setItemDelegate(new PlayerPlaylistRowDelegate(table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // One height for every row: a table that sized rows to their contents
    // would measure every row again at each change.
    table->verticalHeader()->setMinimumSectionSize(0);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(PlayerPlaylistRowDelegate::rowHeight());
    // The number and length columns are sized to their texts by
    // PlayerPlaylistColumnWidths: a header sizing them to their contents
    // would measure up to a thousand rows again at every change.
    table->horizontalHeader()->setMinimumSectionSize(0);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(false);
    // The window sets the playlist's height; it can be as short as it allows.
    table->setMinimumHeight(1);
    return table;
}

} // namespace

PlayerWindow::PlayerWindow()
{
    setWindowTitle(ZEPLocalizedString(QStringLiteral("Player_title")));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentView"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    headerView = new PlayerHeaderView;
    headerView->setFixedHeight(playerHeaderHeight);
    headerColumn_ = new QVBoxLayout(headerView);
    // The controls' rule is in window points: the header spans the window.
    headerColumn_->setContentsMargins(0, 4, 0, 4);
    headerColumn_->setSpacing(0);
    currentSongTitleText = playerControl(new QLabel, "currentSongTitleText");
    currentSongTitleText->setAlignment(Qt::AlignCenter);
    currentSongTitleText->setTextFormat(Qt::RichText);
    currentSongTitleText->setContentsMargins(playerEdgeMargin, 0, playerEdgeMargin, 0);
    headerColumn_->addWidget(currentSongTitleText);

    // The controls row places its children itself (see updateControlsPosition).
    controlsRow_ = new QWidget;
    controlsRow_->setFixedHeight(playerControlsRowHeight);
    controlsWrapper = playerControl(new QWidget(controlsRow_), "controlsWrapper");
    auto *controls = new QHBoxLayout(controlsWrapper);
    controls->setContentsMargins(0, 0, 0, 0);
    previousButton = playerButton("previousButton");
    playButton = playerButton("playButton");
    pauseButton = playerButton("pauseButton");
    nextButton = playerButton("nextButton");
    repeatModeButton = playerButton("repeatModeButton");
    for (QWidget *widget : {static_cast<QWidget *>(previousButton), static_cast<QWidget *>(playButton),
                            static_cast<QWidget *>(pauseButton), static_cast<QWidget *>(nextButton),
                            static_cast<QWidget *>(repeatModeButton)})
        controls->addWidget(widget);
    elapsedRemainingText = playerControl(new QLabel(controlsRow_), "elapsedRemainingText");
    headerColumn_->addWidget(controlsRow_);
    column->addWidget(headerView);

    playlistTable = playerPlaylistTable();
    column->addWidget(playlistTable, 1);

    footerView = new PlayerFooterView;
    footerView->setFixedHeight(playerFooterHeight);
    auto *footer = new QHBoxLayout(footerView);
    footer->setContentsMargins(playerEdgeMargin, 0, playerEdgeMargin, 0);
    addButton = playerButton("addButton");
    removeButton = playerButton("removeButton");
    playlistButton = playerButton("playlistButton");
    volumeSlider = playerControl(new PlayerVolumeSlider, "volumeSlider");
    volumeSlider->setRange(0, 1000);
    volumeSlider->setFixedWidth(64);
    for (QWidget *widget : {static_cast<QWidget *>(addButton), static_cast<QWidget *>(removeButton),
                            static_cast<QWidget *>(playlistButton)})
        footer->addWidget(widget);
    sourceNoteText = playerSourceNote();
    footer->addWidget(sourceNoteText, 1);
    footer->addStretch();
    volumeControl = new PlayerVolumeControl(volumeSlider);
    footer->addWidget(volumeControl);
    column->addWidget(footerView);
    setCentralWidget(content);
}

void PlayerWindow::setPlaylistModel(PlayerPlaylistModel *model)
{
    playlistTable->setModel(model);
    // The title takes what the number and the length leave (the sections
    // are made again with every reset).
    const auto stretchTitle = [this] {
        if (playlistTable->model()->columnCount() > PlayerPlaylistModel::TitleColumn)
            playlistTable->horizontalHeader()->setSectionResizeMode(PlayerPlaylistModel::TitleColumn,
                                                                    QHeaderView::Stretch);
    };
    connect(model, &QAbstractItemModel::modelReset, this, stretchTitle);
    stretchTitle();
    new PlayerPlaylistColumnWidths(
        *playlistTable, {PlayerPlaylistModel::NumberColumn, PlayerPlaylistModel::LengthColumn}); // the table's child
}

void PlayerWindow::setPositionSlider(PlayerSlider *slider)
{
    positionSlider = slider;
    // Under the title and the transport controls.
    headerColumn_->addWidget(slider);
}

int PlayerWindow::headerHeight() const
{
    const QWidget *menu = menuWidget();
    const int menuHeight = menu && !menu->isHidden() ? menu->sizeHint().height() : 0;
    return menuHeight + playerHeaderHeight;
}

int PlayerWindow::footerHeight() const
{
    return playerFooterHeight;
}

void PlayerWindow::updateControlsPosition()
{
    controlsWrapper->adjustSize();
    // Places the buttons now, also while the window is hidden.
    controlsWrapper->layout()->setGeometry(controlsWrapper->rect());
    const double x =
        PlayerWindowLayout::controlsX(width(), playButton->x(), playButton->width(), controlsWrapper->width());
    const int y = (playerControlsRowHeight - controlsWrapper->height()) / 2;
    controlsWrapper->move(int(std::lround(x)), y);
    elapsedRemainingText->adjustSize();
    elapsedRemainingText->move(playerEdgeMargin, (playerControlsRowHeight - elapsedRemainingText->height()) / 2);
}

void PlayerWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updateControlsPosition();
}
