#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QVariantMap>

/*
    Builds an HTTP POST request whose body is a multipart form
    ("multipart/form-data"), ready to hand to whatever sends it.

    Field kinds: a text or number is sent as its text; a local file URL as
    the file's bytes under the file's name; byte data as the bytes under
    the name "<key>.txt"; any other kind gives an empty part. Names and file
    names are quoted with '"' and '\' escaped and line breaks removed, so a
    field cannot add header lines. The boundary is random and occurs in no
    field. Fields go in the dictionary's key order; all texts are UTF-8.

    Reads the named files on the calling thread (a file that cannot be read
    gives an empty part body); any thread.
*/
namespace ZEPURLRequestExtension {

struct Request
{
    QUrl url;
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A POST request to `url` with the fields as a multipart body and the header
// "Content-Type: multipart/form-data; boundary=<boundary>".
Request requestWithURL(const QUrl &url, const QVariantMap &multipartForm);

} // namespace ZEPURLRequestExtension
