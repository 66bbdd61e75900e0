#include "player/PlayerWindow.h"

#include "foundation/ZEPLocalizedString.h"
#include "player/PlayerSlider.h"
#include "player/PlayerVolumeControl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

namespace {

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

} // namespace

PlayerWindow::PlayerWindow()
{
    setWindowTitle(ZEPLocalizedString(QStringLiteral("Player_title")));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column_ = column;

    currentSongTitleText = playerControl(new QLabel, "currentSongTitleText");
    currentSongTitleText->setAlignment(Qt::AlignCenter);
    currentSongTitleText->setTextFormat(Qt::RichText);
    column->addWidget(currentSongTitleText);
    auto *controls = new QHBoxLayout;
    previousButton = playerButton("previousButton");
    playButton = playerButton("playButton");
    pauseButton = playerButton("pauseButton");
    nextButton = playerButton("nextButton");
    repeatModeButton = playerButton("repeatModeButton");
    elapsedRemainingText = playerControl(new QLabel, "elapsedRemainingText");
    for (QWidget *widget : {static_cast<QWidget *>(previousButton), static_cast<QWidget *>(playButton),
                            static_cast<QWidget *>(pauseButton), static_cast<QWidget *>(nextButton),
                            static_cast<QWidget *>(repeatModeButton)})
        controls->addWidget(widget);
    controls->addStretch();
    controls->addWidget(elapsedRemainingText);
    column->addLayout(controls);

    playlistTable = playerControl(new QTableView, "playlistTable");
    playlistTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    playlistTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    playlistTable->setDragEnabled(true);
    playlistTable->setAcceptDrops(true);
    playlistTable->setDropIndicatorShown(true);
    playlistTable->setDragDropMode(QAbstractItemView::DragDrop);
    playlistTable->setDefaultDropAction(Qt::CopyAction);
    playlistTable->horizontalHeader()->hide();
    playlistTable->verticalHeader()->hide();
    playlistTable->horizontalHeader()->setStretchLastSection(false);
    playlistTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    column->addWidget(playlistTable, 1);

    auto *footer = new QHBoxLayout;
    addButton = playerButton("addButton");
    removeButton = playerButton("removeButton");
    playlistButton = playerButton("playlistButton");
    volumeSlider = playerControl(new QSlider(Qt::Horizontal), "volumeSlider");
    volumeSlider->setRange(0, 1000);
    for (QWidget *widget : {static_cast<QWidget *>(addButton), static_cast<QWidget *>(removeButton),
                            static_cast<QWidget *>(playlistButton)})
        footer->addWidget(widget);
    footer->addStretch();
    volumeControl = new PlayerVolumeControl(volumeSlider);
    footer->addWidget(volumeControl);
    column->addLayout(footer);
    setCentralWidget(content);
}

void PlayerWindow::setPositionSlider(PlayerSlider *slider)
{
    positionSlider = slider;
    // Under the title and the transport controls.
    column_->insertWidget(2, slider);
}
