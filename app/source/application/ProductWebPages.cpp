/*
 * Builds web addresses from a base address in the user defaults and a path, and hands them to the
 * desktop to open. open() decides in order: a missing base address raises one alert, a scheme
 * other than http or https ends quietly, and a failed launch raises the other alert. The defaults
 * are read at each call, so a changed setting counts from the next page on.
 */
#include "application/ProductWebPages.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "foundation/text/ZEPFormat.h"
#include "meters/settings/DefaultsKey.h"

#include <QDesktopServices>

QUrl ProductWebPages::address(const QString &baseKey, const QString &path) const
{
    // The two are joined as plain text with no slash put between them, so a path brings its own,
    // as the feed paths do.
    return QUrl(defaults_.stringForKey(baseKey).value_or(QString()) + path);
}

QUrl ProductWebPages::productPageURL(const QString &path) const
{
    return address(DefaultsKey::productWebSite, path);
}

QUrl ProductWebPages::updateFeedURL() const
{
    const bool beta = defaults_.stringForKey(DefaultsKey::releaseChannel) == QStringLiteral("beta");
    return productPageURL(beta ? QStringLiteral("/sufeed-beta.rss") : QStringLiteral("/sufeed.rss"));
}

void ProductWebPages::open(const QString &baseKey, const QString &path) const
{
    // Tested on the base alone, because the path would make the joined address non-empty even
    // without one. A base of nothing but blanks counts as missing.
    if (defaults_.stringForKey(baseKey).value_or(QString()).trimmed().isEmpty()) {
        noAddressError(baseKey)->alert();
        return;
    }
    const QUrl url = address(baseKey, path);
    // Only web pages: a changed setting must not make us open a local file
    // or another program's scheme.
    if (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))
        return;
    if (!QDesktopServices::openUrl(url))
        noBrowserError(url)->alert();
}

ZEPErrorRef ProductWebPages::noBrowserError(const QUrl &url)
{
    const QString action =
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ProductWebPages_action_opening")), url.toString());
    return ProductWebPagesError::errorWithCode(ProductWebPagesError::NoBrowser, action);
}

ZEPErrorRef ProductWebPages::noAddressError(const QString &baseKey)
{
    // The site's name is looked up under a key that ends in the base key, so each base key that
    // open() is given needs its own entry in the strings tables.
    const QString action = ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ProductWebPages_action_openingSite")),
                                               ZEPLocalizedString(QStringLiteral("ProductWebPages_site_") + baseKey));
    const QString reason =
        ZEPError::failureReasonForError(ProductWebPagesError::staticClassName(), ProductWebPagesError::NoAddress);
    return ZEPError::errorWithReason<ProductWebPagesError>(ProductWebPagesError::NoAddress, action,
                                                           ZEPStringWithFormat(reason, baseKey));
}
