/*
 * Leads the user through a window that gathers meter presets in a cart and then makes a meter from
 * each. pageCursor_ decides what is shown: 0 is the introduction, the next values walk through
 * meterList_, and the last is the completion page. goBack and goOn move it and then call
 * updateContent, which sets the page's texts, table and buttons to match. meterCart_ holds the
 * choice, and cartTable_ mirrors it row for row. On the last page goOn calls createMeters, which
 * loads the cart's presets in turn and passes the meters to the host.
 */
#include "assistant/MeterAssistant.h"

#include "assistant/MeterAssistantContentBox.h"
#include "assistant/MeterAssistantPointerView.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/data/ZEPDictionaryExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The values are the page indexes of contentTabView_, so their order must match the addWidget
// calls in buildWindow. The meter classes share PresetTab, which updateContent fills anew for each
// of them.
enum Tab
{
    IntroductionTab,
    PresetTab,
    CompletionTab,
};

// The QPointer turns null by itself when the window is destroyed; open then makes a new one, and
// window() returns null until it does.
QPointer<MeterAssistant> &sharedAssistant()
{
    static QPointer<MeterAssistant> assistant;
    return assistant;
}

QString text(const QString &key)
{
    return ZEPLocalizedString(key);
}

QString presetName(const QUrl &url)
{
    return MeterPopoverController::presetName(url);
}

// Centres on the available geometry, which leaves out the desktop's panels. Without a primary
// screen the window stays where it is.
void centre(QWidget &window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

// The meter classes the resource lists, one page each; none when it is
// missing or holds no list.
QStringList readMeterList()
{
    const QVariant list =
        ZEPPropertyList::readFile(MeterPopoverController::resourceRoot() + QStringLiteral("/MeterAssistantList.plist"));
    QStringList classes;
    // The order of the list becomes the order of the pages. An entry that is not a string is
    // skipped and gets no page.
    for (const QVariant &entry : list.toList()) {
        if (entry.typeId() == QMetaType::QString)
            classes << entry.toString();
    }
    return classes;
}

} // namespace

// The host is replaced on each call, before the window is reset, so the meters go to the latest
// caller. The event is also sent when the window was already open, provided the host has a
// callback for it.
void MeterAssistant::open(const Host &host)
{
    QPointer<MeterAssistant> &assistant = sharedAssistant();
    if (!assistant) {
        // One window for the whole run.
        assistant = new MeterAssistant;
        // Closing the assistant while it is the last open window must not end the program.
        assistant->setAttribute(Qt::WA_QuitOnClose, false);
    }
    assistant->host_ = host;
    assistant->open();
    if (host.sendEvent)
        host.sendEvent(QStringLiteral("Opened Meter Assistant"), {});
}

MeterAssistant *MeterAssistant::window()
{
    return sharedAssistant().data();
}

MeterAssistant::MeterAssistant() : meterList_(readMeterList())
{
    setWindowTitle(text(QStringLiteral("MeterAssistant_title")));
    buildWindow();
    resize(640, 440);
}

MeterAssistant::~MeterAssistant() = default;

void MeterAssistant::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    titleText_ = new QLabel(this);
    titleText_->setObjectName(QStringLiteral("titleText"));
    QFont titleFont = titleText_->font();
    titleFont.setBold(true);
    titleText_->setFont(titleFont);
    layout->addWidget(titleText_);

    contentTabView_ = new QStackedWidget(this);
    contentTabView_->setObjectName(QStringLiteral("contentTabView"));
    auto *introduction = new QLabel(text(QStringLiteral("MeterAssistant_introduction")), contentTabView_);
    introduction->setWordWrap(true);
    contentTabView_->addWidget(introduction);
    contentTabView_->addWidget(buildPresetPage());
    contentTabView_->addWidget(buildCompletionPage());
    layout->addWidget(contentTabView_, 1);

    auto *buttons = new QHBoxLayout;
    cartText_ = new QLabel(this);
    cartText_->setObjectName(QStringLiteral("cartText"));
    auto *cancelButton = new QPushButton(text(QStringLiteral("MeterAssistant_cancel")), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &MeterAssistant::cancel);
    goBackButton_ = new QPushButton(text(QStringLiteral("MeterAssistant_back")), this);
    goBackButton_->setObjectName(QStringLiteral("goBackButton"));
    // It has no text yet: updateContent sets it to suit the page, and open() calls that before the
    // window is shown.
    continueButton_ = new QPushButton(this);
    continueButton_->setObjectName(QStringLiteral("continueButton"));
    continueButton_->setDefault(true);
    connect(goBackButton_, &QPushButton::clicked, this, &MeterAssistant::goBack);
    connect(continueButton_, &QPushButton::clicked, this, &MeterAssistant::goOn);
    buttons->addWidget(cartText_);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(goBackButton_);
    buttons->addWidget(continueButton_);
    layout->addLayout(buttons);
}

QWidget *MeterAssistant::buildPresetPage()
{
    auto *page = new QWidget(contentTabView_);
    auto *layout = new QVBoxLayout(page);
    meterDescriptionText_ = new QLabel(page);
    meterDescriptionText_->setObjectName(QStringLiteral("meterDescriptionText"));
    meterDescriptionText_->setWordWrap(true);
    layout->addWidget(meterDescriptionText_);

    auto *columns = new QHBoxLayout;
    presetTable_ = new QListWidget(page);
    presetTable_->setObjectName(QStringLiteral("presetTable"));
    // The selection in the assistant's own colour.
    presetTable_->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: #435b65; }"));
    // This can also fire while updateContent clears the table or sets its first row, not just on
    // the user's choice, so updatePresetContent has to check the row.
    connect(presetTable_, &QListWidget::currentRowChanged, this, [this] { updatePresetContent(); });
    connect(presetTable_, &QListWidget::itemDoubleClicked, this, [this] { add(); });
    columns->addWidget(presetTable_, 1);

    auto *pointer = new MeterAssistantPointerView(page);
    pointer->setObjectName(QStringLiteral("presetPointer"));
    pointer->setFixedWidth(pointerWidth);
    columns->addWidget(pointer);

    auto *box = new MeterAssistantContentBox(page);
    box->setObjectName(QStringLiteral("presetContentBox"));
    auto *details = new QVBoxLayout(box);
    presetImageView_ = new QLabel(page);
    presetImageView_->setObjectName(QStringLiteral("presetImageView"));
    presetDescriptionText_ = new QLabel(page);
    presetDescriptionText_->setObjectName(QStringLiteral("presetDescriptionText"));
    presetDescriptionText_->setWordWrap(true);
    auto *addButton = new QPushButton(text(QStringLiteral("MeterAssistant_add")), page);
    addButton->setObjectName(QStringLiteral("addButton"));
    connect(addButton, &QPushButton::clicked, this, &MeterAssistant::add);
    // Adding these to the box's layout makes them children of the box, although they were created
    // with the page as parent.
    details->addWidget(presetImageView_);
    details->addWidget(presetDescriptionText_, 1);
    details->addWidget(addButton);
    columns->addWidget(box, 1);

    cartTable_ = new QListWidget(page);
    cartTable_->setObjectName(QStringLiteral("cartTable"));
    columns->addWidget(cartTable_, 1);
    layout->addLayout(columns, 1);
    return page;
}

// The completion page: what Create will do, and the meters it will make.
QWidget *MeterAssistant::buildCompletionPage()
{
    auto *page = new QWidget(contentTabView_);
    auto *layout = new QVBoxLayout(page);
    auto *completion = new QLabel(text(QStringLiteral("MeterAssistant_completion")), page);
    completion->setWordWrap(true);
    layout->addWidget(completion);
    completionList_ = new QLabel(page);
    completionList_->setObjectName(QStringLiteral("completionList"));
    // The names are shown literally; left to itself, a QLabel would render text that looks like
    // markup as rich text.
    completionList_->setTextFormat(Qt::PlainText);
    completionList_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(completionList_, 1);
    return page;
}

// Each opening starts afresh on the introduction with an empty cart, even if the window is already
// on screen. Closing clears nothing, so the reset has to happen here. raise and activateWindow
// bring forward a window that was already showing, for which show() does nothing.
void MeterAssistant::open()
{
    pageCursor_ = 0;
    meterCart_.clear();
    reloadCart();
    updateContent();
    updateCartText();
    centre(*this);
    show();
    raise();
    activateWindow();
}

// The class of the page shown, or an empty string on the introduction and completion pages. With
// three classes, cursors 1 to 3 give list entries 0 to 2, while 0 and 4 give nothing.
QString MeterAssistant::pageClass() const
{
    if (pageCursor_ == 0 || pageCursor_ > quint64(meterList_.size()))
        return {};
    return meterList_.at(qsizetype(pageCursor_ - 1));
}

void MeterAssistant::updateContent()
{
    const bool isLast = pageCursor_ + 1 == numberOfPages();
    // The URLs are emptied before the table, so a row change signalled while the table clears
    // finds no preset and updatePresetContent returns.
    meterPresetURLs_.clear();
    presetTable_->clear();
    continueButton_->setText(isLast ? QStringLiteral("Create") : QStringLiteral("Continue"));
    goBackButton_->setEnabled(pageCursor_ > 0);
    if (pageCursor_ == 0) {
        titleText_->clear();
        contentTabView_->setCurrentIndex(IntroductionTab);
        cartText_->hide();
        continueButton_->setEnabled(true);
        return;
    }
    if (isLast) {
        titleText_->setText(QStringLiteral("Meter selection complete"));
        QStringList names;
        for (const CartEntry &entry : meterCart_)
            names << QStringLiteral("\u2022 ") + entry.name;
        completionList_->setText(names.join(QLatin1Char('\n')));
        contentTabView_->setCurrentIndex(CompletionTab);
        cartText_->hide();
        // With an empty cart there is nothing to create, so the user can only go back or cancel.
        continueButton_->setEnabled(!meterCart_.empty());
        return;
    }
    const QString meterClass = pageClass();
    titleText_->setText(text(ZEPStringWithFormat(QStringLiteral("MeterAssistant_%@_title"), meterClass)));
    meterDescriptionText_->setText(
        text(ZEPStringWithFormat(QStringLiteral("MeterAssistant_%@_description"), meterClass)));
    contentTabView_->setCurrentIndex(PresetTab);
    cartText_->show();
    continueButton_->setEnabled(true);
    // Row n of the table and entry n of the URLs are the same preset, which add and
    // updatePresetContent rely on. The URLs must be in place before setCurrentRow, whose signal
    // reads them.
    meterPresetURLs_ = MeterPopoverController::presetURLs(meterClass);
    for (const QUrl &url : meterPresetURLs_)
        presetTable_->addItem(text(ZEPStringWithFormat(QStringLiteral("%@_preset_%@"), meterClass, presetName(url))));
    if (!meterPresetURLs_.isEmpty())
        presetTable_->setCurrentRow(0);
    presetTable_->scrollToTop();
    presetTable_->setFocus();
    // A snapshot that cannot be loaded gives a null pixmap, which still replaces the picture of
    // the class shown before.
    presetImageView_->setPixmap(
        QPixmap(MeterPopoverController::resourceRoot()
                + ZEPStringWithFormat(QStringLiteral("/MeterAssistant_%@_snapshot.png"), meterClass)));
    updatePresetContent();
}

// Looks the text up by class and preset: a class "Level" with a preset "Wide" would use the key
// "MeterAssistant_Level_Wide_description". Without a valid row the old text stays.
void MeterAssistant::updatePresetContent()
{
    const int row = presetTable_->currentRow();
    if (row < 0 || row >= meterPresetURLs_.size())
        return;
    presetDescriptionText_->setText(text(ZEPStringWithFormat(QStringLiteral("MeterAssistant_%@_%@_description"),
                                                             pageClass(), presetName(meterPresetURLs_.at(row)))));
}

void MeterAssistant::updateCartText()
{
    const std::size_t count = meterCart_.size();
    if (count == 0)
        cartText_->setText(text(QStringLiteral("MeterAssistant_cart_none")));
    else if (count == 1)
        cartText_->setText(text(QStringLiteral("MeterAssistant_cart_single")));
    else
        cartText_->setText(ZEPStringWithFormat(text(QStringLiteral("MeterAssistant_cart_multiple")), qint64(count)));
}

void MeterAssistant::add()
{
    // A list can keep a current row that is no longer selected, for instance after a Ctrl-click on
    // it; such a row is not added.
    const int row = presetTable_->currentRow();
    if (row < 0 || row >= meterPresetURLs_.size() || !presetTable_->currentItem()->isSelected())
        return;
    const QString meterClass = pageClass();
    const QUrl url = meterPresetURLs_.at(row);
    const QString name = ZEPStringWithFormat(
        QStringLiteral("%@ : %@"), text(ZEPStringWithFormat(QStringLiteral("MeterAssistant_%@_title"), meterClass)),
        text(ZEPStringWithFormat(QStringLiteral("%@_preset_%@"), meterClass, presetName(url))));
    // The display name is stored with the URL because the page it was built from changes as the
    // user moves on. Nothing checks for duplicates: a preset added twice gives two entries, and so
    // two meters.
    meterCart_.push_back({name, url});
    updateCartText();
    reloadCart();
}

// Cart and table keep the same order, so one index serves both. Both must lose the row together,
// or later removals would hit the wrong entry. takeItem hands the item over to the caller, which
// therefore deletes it.
void MeterAssistant::remove(int row)
{
    if (row < 0 || std::size_t(row) >= meterCart_.size())
        return;
    meterCart_.erase(meterCart_.begin() + row);
    delete cartTable_->takeItem(row);
    updateCartText();
}

// Rebuilds the whole table from meterCart_. Each row is an item that carries a widget with the
// name and its own remove button.
void MeterAssistant::reloadCart()
{
    cartTable_->clear();
    for (const CartEntry &entry : meterCart_) {
        auto *item = new QListWidgetItem(cartTable_);
        // Created without a parent, since setItemWidget below hands it to the table.
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(new QLabel(entry.name, cell), 1);
        auto *removeButton = new QPushButton(QStringLiteral("×"), cell);
        removeButton->setObjectName(QStringLiteral("removeButton"));
        removeButton->setFlat(true);
        layout->addWidget(removeButton);
        item->setSizeHint(cell->sizeHint());
        cartTable_->setItemWidget(item, cell);
        // The row of the button's cell at the time of the click.
        connect(removeButton, &QPushButton::clicked, this, [this, cell] {
            // A row number captured when the button was made would go stale: after row 0 of three
            // is removed, the old row 2 is row 1. The cell's address stays the same, so it is
            // looked up instead.
            for (int row = 0; row < cartTable_->count(); ++row) {
                if (cartTable_->itemWidget(cartTable_->item(row)) == cell) {
                    remove(row);
                    return;
                }
            }
        });
    }
}

void MeterAssistant::goBack()
{
    // The cursor must not drop below 0, the introduction.
    if (pageCursor_ == 0)
        return;
    --pageCursor_;
    updateContent();
}

// Moves on until the cursor reaches numberOfPages() - 1; there the same button creates the meters
// instead.
void MeterAssistant::goOn()
{
    if (pageCursor_ + 1 < numberOfPages()) {
        ++pageCursor_;
        updateContent();
        return;
    }
    createMeters();
}

void MeterAssistant::cancel()
{
    close();
}

// Plain Escape cancels. It arrives here only if the focused child widget has not taken the key
// itself; Escape with a modifier goes to the base class like other keys.
void MeterAssistant::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Works through the cart in order and returns at the first entry that fails. close() is reached
// only when the whole cart went through, so after a failure the window stays open.
void MeterAssistant::createMeters()
{
    for (const CartEntry &entry : meterCart_) {
        // Declared inside the loop, so each entry starts without an error from the one before.
        ZEPErrorRef error;
        const std::optional<QVariantMap> properties =
            ZEPDictionaryExtension::dictionaryWithContentsOfURL(entry.url, &error);
        if (!properties) {
            if (error)
                error->alert();
            return;
        }
        // The class comes from the preset file itself, not from the page the preset was picked on.
        const QString meterClass = properties->value(QStringLiteral("class")).toString();
        // An unknown class stops without a message.
        std::shared_ptr<Meter> meter = Meter::meterWithClassName(meterClass, &error);
        // Decided before setProperties can put its own error in the same variable. If the meter
        // was made, this is false, so an error from setProperties is still alerted.
        const bool unknownClass = !meter && error && error->code() == MeterError::UnknownMeterClass;
        if (!meter || !meter->setProperties(*properties, &error)) {
            if (error && !unknownClass)
                error->alert();
            return;
        }
        // The host gets the meter only once its properties are set, never a half-configured one.
        if (host_.addMeter)
            host_.addMeter(meter);
    }
    close();
}
