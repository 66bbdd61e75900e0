/*
 * Builds the popover view around a family's controls and moves settings as property dictionaries
 * between the meter, preset files, documents and the user defaults. loadView makes the presets
 * button and the controls, then setView fills the menu and shows the meter in them, so setMeter
 * has to come before the view for the presets to appear. Load and save go through runPanel, whose
 * answer may come later, and then through loadFromURL or saveToURL. The resource root and the
 * panel runner are shared by all controllers.
 */
#include "meters/window/MeterPopoverController.h"

#include "foundation/data/ZEPDictionaryExtension.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanionNames.h"
#include "ui/controls/ZEPPopover.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString &resourceRootStorage()
{
    // Made on first use, so no start-up order matters; the returned reference is what
    // setResourceRoot writes through.
    static QString root = QStringLiteral(":/app");
    return root;
}

MeterPopoverController::PanelRunner &panelRunnerStorage()
{
    // Empty until setPanelRunner fills it; runPanel takes an empty runner to mean the real file
    // dialogs.
    static MeterPopoverController::PanelRunner runner;
    return runner;
}

// The file panels: opening is window-modal over the meter's window; saving
// runs as a window of its own.
void runFileDialog(MeterPopoverController::PanelKind kind, const QString &title, const QString &suggestedName,
                   QWidget *parent, std::function<void(const QUrl &)> done)
{
    const bool saving = kind == MeterPopoverController::PanelKind::Save;
    auto *dialog = new QFileDialog(saving ? nullptr : parent, title);
    // The dialog outlives this function and deletes itself when closed; when saving it has no
    // parent that could do so.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(ZEPLocalizedString(QStringLiteral("MeterPopoverController_documentFilter")));
    dialog->setDefaultSuffix(QStringLiteral("2.meter"));
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving)
        dialog->selectFile(suggestedName);
    dialog->setWindowModality(saving ? Qt::ApplicationModal : Qt::WindowModal);
    // The finished signal also comes on cancel, so done is called either way, with an empty URL
    // when nothing was accepted.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QList<QUrl> chosen = dialog->selectedUrls();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QUrl());
    });
    dialog->open();
}

// Resource paths (":/app/...") become "qrc:" URLs, which the property-list
// reader takes like file URLs.
QUrl urlOfPath(const QString &path)
{
    // For example ":/app/a.plist" becomes "qrc:/app/a.plist"; a plain path becomes a file URL.
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

QPushButton *addButton(QLayout *layout, const char *key, std::function<void()> action)
{
    auto *button = new QPushButton(ZEPLocalizedString(QString::fromLatin1(key)));
    // Inside a dialog an auto-default button could be pressed by Return typed in a field.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    layout->addWidget(button);
    return button;
}

} // namespace

MeterPopoverController::~MeterPopoverController() = default;

void MeterPopoverController::setMeter(Meter *meter)
{
    meter_ = meter;
    meterBindings_.setModel(meter);
    traceList_.setMeter(meter);
}

std::shared_ptr<MeterPopoverController>
MeterPopoverController::popoverControllerForMeterClass(const QString &meterClassName)
{
    const QString name = MeterCompanionNames::popoverController(meterClassName);
    // The registry finds the class by name, so a family that is not registered gives null here and
    // is reported.
    auto controller = MeterPopoverControllerRegistry::shared().create(name);
    if (!controller)
        MeterCompanionNames::reportMissing(meterClassName, name);
    return controller;
}

QString MeterPopoverController::resourceRoot()
{
    return resourceRootStorage();
}

void MeterPopoverController::setResourceRoot(const QString &root)
{
    resourceRootStorage() = root;
}

void MeterPopoverController::setPanelRunner(PanelRunner runner)
{
    panelRunnerStorage() = std::move(runner);
}

QString MeterPopoverController::defaultSettingsKey(const QString &meterClassName)
{
    return ZEPStringWithFormat(QStringLiteral("%@_defaultSettings"), meterClassName);
}

QList<QUrl> MeterPopoverController::presetURLs(const QString &meterClassName)
{
    const QDir folder(resourceRoot() + QLatin1Char('/') + MeterCompanionNames::presetsFolder(meterClassName));
    QList<QUrl> urls;
    for (const QString &name : folder.entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name))
        urls.append(urlOfPath(folder.filePath(name)));
    return urls;
}

QString MeterPopoverController::presetName(const QUrl &url)
{
    // Only the last extension goes: "a.b.plist" gives "a.b".
    return QFileInfo(url.path()).completeBaseName();
}

void MeterPopoverController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    auto *presets = new QToolButton(view);
    presets->setObjectName(QStringLiteral("presetsPopup"));
    presets->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(presets);
    // The title keeps place 0 in the menu even while hidden, and fillPresetsMenu relies on that
    // when it deletes from place 1 on.
    QAction *title = menu->addAction(ZEPLocalizedString(QStringLiteral("MeterPopoverController_presets")));
    title->setVisible(false); // a pull-down's first item is its title
    presets->setText(title->text());
    presets->setMenu(menu);
    layout->addWidget(presets);
    presetsPopup_ = presets;
    // The family's controls bind into both tables as they are made.
    meterBindings_.clear();
    // Rows left from an earlier view would still stand for its controls, so both tables are
    // emptied before makeControls adds new ones.
    traceList_.bindings().clear();
    if (QWidget *controls = makeControls())
        layout->addWidget(controls);
    auto *documents = new QHBoxLayout;
    addButton(documents, "MeterPopoverController_load", [this] { load(); });
    addButton(documents, "MeterPopoverController_save", [this] { save(); });
    addButton(documents, "MeterPopoverController_revertToDefault", [this] { revertToDefault(); });
    addButton(documents, "MeterPopoverController_saveAsDefault", [this] { saveAsDefault(); });
    addButton(documents, "MeterPopoverController_close", [this] { close(); });
    layout->addLayout(documents);
    // Comes last, because it fills the menu and the bound controls made above.
    setView(view);
}

void MeterPopoverController::setView(QWidget *view)
{
    // A replaced view may live on, and its key events no longer concern this controller.
    if (view_)
        view_->removeEventFilter(this);
    view_ = view;
    if (!view)
        return;
    // Keys that a focused child leaves unhandled travel up to the view, where the filter sees
    // Escape.
    view->installEventFilter(this);
    fillPresetsMenu();
    meterBindings_.show();
    traceList_.reload();
}

QWidget *MeterPopoverController::makePages(const QList<Page> &pages)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    auto *pagesView = new QTabWidget;
    pagesView->tabBar()->hide();
    pageButtons_.clear();
    for (const Page &page : pages) {
        auto *button = new QPushButton(page.title);
        button->setObjectName(page.buttonName);
        button->setCheckable(true);
        button->setAutoDefault(false);
        // Taken before addTab, so the count is the index the page is about to get: 0 for the
        // first, 1 for the second.
        button->setProperty("tag", pagesView->count());
        connect(button, &QPushButton::clicked, this,
                [this, button] { takeSelectedTabViewItemAtIndexFromSenderTag(button); });
        buttons->addWidget(button);
        pageButtons_.append(button);
        pagesView->addTab(page.content, page.title);
    }
    buttons->addStretch();
    connect(pagesView, &QTabWidget::currentChanged, this, [this](int index) { tabViewDidSelectTabViewItem(index); });
    pagesView_ = pagesView;
    // The first page became current while the tabs were added, before the connection existed, so
    // its button is switched on here. With no pages the index is -1 and matches no button.
    tabViewDidSelectTabViewItem(pagesView->currentIndex());
    layout->addLayout(buttons);
    layout->addWidget(pagesView);
    return box;
}

void MeterPopoverController::takeSelectedTabViewItemAtIndexFromSenderTag(QObject *sender)
{
    if (!sender || !pagesView_)
        return;
    pagesView_->setCurrentIndex(sender->property("tag").toInt());
    // A click on the shown page's button changes no page but switched the button off.
    tabViewDidSelectTabViewItem(pagesView_->currentIndex());
}

void MeterPopoverController::tabViewDidSelectTabViewItem(int index)
{
    for (QPushButton *button : pageButtons())
        button->setChecked(button->property("tag").toInt() == index);
}

QList<QPushButton *> MeterPopoverController::pageButtons() const
{
    QList<QPushButton *> buttons;
    // The buttons belong to the view and go with it; the guarded pointers turn null then and are
    // skipped.
    for (const QPointer<QPushButton> &button : pageButtons_)
        if (button)
            buttons.append(button);
    return buttons;
}

// Presets follow the title in listing order; the menu is filled afresh.
void MeterPopoverController::fillPresetsMenu()
{
    // Without a meter there is no class to find presets for, and a view set without loadView may
    // have no menu.
    if (!presetsPopup_ || !presetsPopup_->menu() || !meter_)
        return;
    QMenu *menu = presetsPopup_->menu();
    const QList<QAction *> items = menu->actions();
    // Starts at 1 to keep the title. Deleting an action also takes it out of the menu, while items
    // is a separate copy of the list and keeps its indexes.
    for (qsizetype i = 1; i < items.size(); ++i)
        delete items[i];
    const QString meterClass = meter_->className();
    const QList<QUrl> urls = presetURLs(meterClass);
    // Walks backwards because each item goes in right below the title: for A, B, C it inserts C,
    // then B above it, then A, which leaves A, B, C.
    for (auto url = urls.crbegin(); url != urls.crend(); ++url) {
        const QString key = ZEPStringWithFormat(QStringLiteral("%@_preset_%@"), meterClass, presetName(*url));
        auto *item = new QAction(ZEPLocalizedString(key), menu);
        item->setData(*url);
        connect(item, &QAction::triggered, this, [this, item] { loadFactoryPreset(item); });
        // Place 1 holds the item inserted last; with only the title there, null makes insertAction
        // append.
        const QList<QAction *> current = menu->actions();
        menu->insertAction(current.size() > 1 ? current[1] : nullptr, item);
    }
}

bool MeterPopoverController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Returning true afterwards keeps the view and the widgets above it from handling the same
        // key too.
        cancelOperation();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// A meter that refuses settings shows why; what it applied before stays.
bool MeterPopoverController::applySettings(const std::optional<QVariantMap> &settings)
{
    if (!meter_)
        return false;
    ZEPErrorRef error;
    // Missing settings go to the meter as an empty dictionary, which happens when revertToDefault
    // finds no default.
    if (meter_->setProperties(settings.value_or(QVariantMap()), &error))
        return true;
    if (error)
        error->alert();
    return false;
}

void MeterPopoverController::loadFactoryPreset(QAction *item)
{
    if (!item)
        return;
    // A preset that cannot be read says why; the meter keeps its settings.
    ZEPErrorRef error;
    const std::optional<QVariantMap> settings =
        ZEPDictionaryExtension::dictionaryWithContentsOfURL(item->data().toUrl(), &error);
    if (settings)
        applySettings(settings);
    else if (error)
        error->alert();
}

void MeterPopoverController::runPanel(PanelKind kind, const QString &title, std::function<void(const QUrl &)> done)
{
    QWidget *parent = popover_ ? popover_->positioningWindow() : nullptr;
    const QString name = meter_ ? meter_->name() : QString();
    // A set runner replaces the dialog entirely and then has to call done itself.
    if (const PanelRunner &runner = panelRunnerStorage())
        runner(kind, title, name, parent, std::move(done));
    else
        runFileDialog(kind, title, name, parent, std::move(done));
}

void MeterPopoverController::load()
{
    // The panel may answer after this controller is gone, so the callback holds a guarded pointer
    // and not a bare this.
    QPointer<MeterPopoverController> self(this);
    runPanel(PanelKind::Open, QString(), [self](const QUrl &url) {
        // An empty URL means the user cancelled, and the meter stays as it is.
        if (self && !url.isEmpty())
            (void)self->loadFromURL(url); // a failure was alerted
    });
}

void MeterPopoverController::save()
{
    if (!meter_)
        return;
    // For a meter class named "A" the middle part is the text stored under "A_title".
    const QString title = ZEPStringWithFormat(
        QStringLiteral("%@ %@ %@"), ZEPLocalizedString(QStringLiteral("MeterViewController_saveTitle_prefix")),
        ZEPLocalizedString(ZEPStringWithFormat(QStringLiteral("%@_title"), meter_->className())),
        ZEPLocalizedString(QStringLiteral("MeterViewController_saveTitle_suffix")));
    // Guarded as in load, since the answer can come late.
    QPointer<MeterPopoverController> self(this);
    runPanel(PanelKind::Save, title, [self](const QUrl &url) {
        if (self && !url.isEmpty())
            (void)self->saveToURL(url); // a failure was alerted
    });
}

bool MeterPopoverController::loadFromURL(const QUrl &url, ZEPErrorRef *error)
{
    ZEPErrorRef readError;
    auto settings = ZEPDictionaryExtension::dictionaryWithContentsOfURL(url, &readError);
    if (!settings) {
        // The alert comes first, so a caller that takes the error should not show it again.
        if (readError)
            readError->alert();
        if (error)
            *error = readError;
        return false;
    }
    // Without a meter the result is false and the caller's error stays as it was.
    if (!meter_)
        return false;
    ZEPErrorRef meterError;
    if (meter_->setProperties(*settings, &meterError))
        return true;
    if (meterError)
        meterError->alert();
    if (error)
        *error = meterError;
    return false;
}

bool MeterPopoverController::saveToURL(const QUrl &url, ZEPErrorRef *error)
{
    if (!meter_)
        return false;
    ZEPErrorRef writeError;
    if (ZEPDictionaryExtension::writeToURL(meter_->properties(), url, true, &writeError))
        return true;
    if (writeError)
        writeError->alert();
    if (error)
        *error = writeError;
    return false;
}

std::optional<QVariantMap> MeterPopoverController::defaultSettings(const QString &meterClassName,
                                                                   const ZEPUserDefaults &defaults)
{
    // A stored default wins over the factory preset as a whole; the two are not merged.
    if (auto stored = defaults.dictionaryForKey(defaultSettingsKey(meterClassName)))
        return stored;
    const QString preset = MeterCompanionNames::presetsFolder(meterClassName) + QStringLiteral("/default");
    // Read without an error slot: a preset that cannot be read counts as none and is reported as
    // missing below.
    if (auto settings = ZEPDictionaryExtension::dictionaryWithContentsOfURL(
            urlOfPath(resourceRoot() + QLatin1Char('/') + preset + QStringLiteral(".plist"))))
        return settings;
    MeterCompanionNames::reportMissing(meterClassName, preset);
    return std::nullopt;
}

void MeterPopoverController::revertToDefault()
{
    if (!meter_)
        return;
    const auto settings = defaultSettings(meter_->className(), ZEPUserDefaults::standardUserDefaults());
    applySettings(settings);
}

void MeterPopoverController::saveAsDefault()
{
    if (!meter_)
        return;
    ZEPErrorRef error;
    // The key is the one defaultSettings looks up first, so a later revertToDefault brings these
    // settings back.
    if (!ZEPUserDefaults::standardUserDefaults().setObject(meter_->properties(),
                                                           defaultSettingsKey(meter_->className()), &error)
        && error)
        error->alert();
}

void MeterPopoverController::cancelOperation()
{
    close();
}

void MeterPopoverController::close()
{
    // The guarded pointer is null before setPopover and after the popover is deleted; closing then
    // does nothing.
    if (popover_)
        popover_->close();
}
