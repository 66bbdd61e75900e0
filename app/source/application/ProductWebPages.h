#pragma once

#include <QString>
#include <QUrl>

class ZEPUserDefaults;

/*
    The product's web pages, under the base addresses the user defaults
    hold ("productWebSite", "supportWebSite", "whatsNewWebPage"), and the
    update feed of the release line the user follows. Only http and https
    addresses are ever opened. Main thread.
*/
class ProductWebPages
{
public:
    // `defaults` must outlive the pages.
    explicit ProductWebPages(const ZEPUserDefaults &defaults) : defaults_(defaults) {}

    // The address `path` below the base address stored at `baseKey`.
    QUrl address(const QString &baseKey, const QString &path = QString()) const;
    // A page of the product site.
    QUrl productPageURL(const QString &path) const;
    // The update feed for the user default "releaseChannel" ("beta" gives
    // the beta feed, anything else the stable one).
    QUrl updateFeedURL() const;
    // Opens the page in the user's browser; nothing when the address is no
    // web page.
    void open(const QString &baseKey, const QString &path = QString()) const;

private:
    const ZEPUserDefaults &defaults_;
};
