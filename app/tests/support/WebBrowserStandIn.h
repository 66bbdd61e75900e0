#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

/*
    What the desktop does with a web page: while a `WebBrowserStandIn`
    lives, http and https pages (or those of the schemes it is given, such
    as "file") go to it (the desktop's own URL handlers, which
    QDesktopServices asks first) and it keeps them. While a
    `NoWebBrowser` lives, the search path holds no program, so the desktop
    finds no browser to start (as on a server without one). Main thread.
*/
class WebBrowserStandIn : public QObject
{
    Q_OBJECT

public:
    explicit WebBrowserStandIn(const QStringList &schemes = {QStringLiteral("https"), QStringLiteral("http")})
        : schemes_(schemes)
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~WebBrowserStandIn() override
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    WebBrowserStandIn(const WebBrowserStandIn &) = delete;
    WebBrowserStandIn &operator=(const WebBrowserStandIn &) = delete;

    QList<QUrl> pages;

public slots:
    void open(const QUrl &url) { pages.append(url); }

private:
    QStringList schemes_;
};

class NoWebBrowser
{
public:
    NoWebBrowser() : path_(qgetenv("PATH")), browser_(qgetenv("BROWSER")), defaultBrowser_(qgetenv("DEFAULT_BROWSER"))
    {
        qputenv("PATH", empty_.path().toLocal8Bit());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    ~NoWebBrowser()
    {
        qputenv("PATH", path_);
        restore("BROWSER", browser_);
        restore("DEFAULT_BROWSER", defaultBrowser_);
    }
    NoWebBrowser(const NoWebBrowser &) = delete;
    NoWebBrowser &operator=(const NoWebBrowser &) = delete;

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (!value.isEmpty())
            qputenv(name, value);
    }

    QTemporaryDir empty_;
    QByteArray path_;
    QByteArray browser_;
    QByteArray defaultBrowser_;
};
