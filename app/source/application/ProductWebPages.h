#pragma once

#include "foundation/system/ZEPError.h"

#include <QString>
#include <QUrl>

class ZEPUserDefaults;

// Why a page could not be shown; the strings tables key the reasons by
// number.
ZEP_DECLARE_ERROR_WITH_CODES(ProductWebPagesError, NoBrowser = 1, NoAddress = 2)

/*
    The product's web pages, under the base addresses the user defaults
    hold ("productWebSite", "supportWebSite", "whatsNewWebPage"), and the
    update feed of the release line the user follows. No site is set
    unless the user sets one: a page of a site without an address is not
    opened, and an alert says that none is set. Only http and https
    addresses are ever opened. Where no browser can show a page (a server,
    a machine without a desktop) the user is told its address in an
    alert, since the desktop's complaint goes to the error output only.
    Main thread.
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
    // Opens the page in the user's browser, or alerts with its address when
    // no browser could be started, or that no address is set for its site;
    // nothing when the address is no web page.
    void open(const QString &baseKey, const QString &path = QString()) const;
    // The alert for a page no browser could show.
    static ZEPErrorRef noBrowserError(const QUrl &url);
    // The alert for a site whose address (at `baseKey`) is not set.
    static ZEPErrorRef noAddressError(const QString &baseKey);

private:
    const ZEPUserDefaults &defaults_;
};
