#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Meter;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

/*
    The meter assistant: a window that creates meters from factory
    presets, page by page. Page 0 introduces; then one page per meter
    class of the resource "MeterAssistantList", where the user adds presets
    of that class (from its "<class> Presets" folder) to a cart; the last
    page lists the cart and creates one meter per cart entry, in cart
    order, hands each to the host (which adds it to the meters list and
    shows its window) and closes the window. The first meter that cannot be made stops the creation with
    an alert; the ones made stay. Cancel (or Escape) closes the window on
    any page and makes nothing more. One window per run; every opening
    starts at page 0 with an empty cart. Main thread.
*/
class MeterAssistant : public QWidget
{
    Q_OBJECT

public:
    // The pointer between the preset list and the preset's details.
    static constexpr int pointerWidth = 12;

    // Sends one usage-analytics event with its attributes.
    using AnalyticsSender = std::function<void(const QString &event, const QVariantMap &attributes)>;

    // What the assistant needs of the application.
    struct Host
    {
        AnalyticsSender sendEvent;
        // Adds the meter at the end of the meters list and shows its window.
        std::function<void(const std::shared_ptr<Meter> &meter)> addMeter;
    };

    // One entry of the cart.
    struct CartEntry
    {
        QString name;
        QUrl url;
    };

    // Opens the shared assistant (made on first use) at its first page and
    // sends the analytics event "Opened Meter Assistant".
    static void open(const Host &host);
    // The shared assistant; null before the first `open`.
    static MeterAssistant *window();

    MeterAssistant();
    ~MeterAssistant() override;

    void setHost(Host host) { host_ = std::move(host); }
    // Starts again at page 0 with an empty cart, shown in front.
    void open();

    // The meter classes, one page each.
    const QStringList &meterList() const noexcept { return meterList_; }
    quint64 numberOfPages() const noexcept { return quint64(meterList_.size()) + 2; }
    quint64 pageCursor() const noexcept { return pageCursor_; }
    const QList<QUrl> &meterPresetURLs() const noexcept { return meterPresetURLs_; }
    const std::vector<CartEntry> &meterCart() const noexcept { return meterCart_; }

    void goBack();
    void goOn();
    // Closes the window without making the cart's meters.
    void cancel();
    // Adds the selected preset to the cart; nothing without one.
    void add();
    // Removes the cart entry at the row; nothing for a row outside the cart.
    void remove(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    QWidget *buildPresetPage();
    QWidget *buildCompletionPage();
    void updateContent();
    void updatePresetContent();
    void updateCartText();
    void reloadCart();
    void createMeters();
    QString pageClass() const;

    Host host_;
    QStringList meterList_;
    quint64 pageCursor_ = 0;
    QList<QUrl> meterPresetURLs_;
    std::vector<CartEntry> meterCart_;

    QLabel *titleText_ = nullptr;
    QStackedWidget *contentTabView_ = nullptr;
    QLabel *meterDescriptionText_ = nullptr;
    QListWidget *presetTable_ = nullptr;
    QLabel *presetImageView_ = nullptr;
    QLabel *presetDescriptionText_ = nullptr;
    QListWidget *cartTable_ = nullptr;
    QLabel *cartText_ = nullptr;
    QLabel *completionList_ = nullptr;
    QPushButton *goBackButton_ = nullptr;
    QPushButton *continueButton_ = nullptr;
};
