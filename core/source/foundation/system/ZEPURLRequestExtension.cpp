/*
 * Renders each form field to a complete part in memory, then joins the parts into one POST body.
 * The order matters: the boundary can be chosen only when all parts exist, because it is tested
 * against their bytes. Files are read whole, so the request holds a full copy of their contents.
 */
#include "foundation/system/ZEPURLRequestExtension.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Ends with the blank line that closes the part's headers, so the content must follow it directly.
// The header text placed before it therefore ends in a single line break.
const QByteArray kOctetStreamLine = QByteArrayLiteral("Content-Type: application/octet-stream\r\n\r\n");

// One part without its boundary line: header lines, blank line, content.
using Part = QByteArray;

// A name or file name as a quoted-string parameter: quote and backslash
// escaped, line breaks dropped.
QString headerParameter(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        if (character == QLatin1Char('\r') || character == QLatin1Char('\n'))
            continue;
        // The backslash goes in before the character itself: a"b becomes a\"b, so the quote cannot
        // end the parameter early.
        if (character == QLatin1Char('"') || character == QLatin1Char('\\'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(character);
    }
    return escaped;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Part partForField(const QString &key, const QVariant &value)
{
    const QString name = headerParameter(key);
    // Only the name is escaped here. The value comes after the blank line, where it is content,
    // and its quotes and line breaks are kept.
    if (value.typeId() == QMetaType::QString || ZEPPlist::isNumber(value) || ZEPPlist::isBoolean(value)) {
        return ZEPStringWithFormat(QStringLiteral("Content-Disposition: form-data; name=\"%@\"\r\n\r\n%@"), name, value)
            .toUtf8();
    }
    // A URL that is not a local file fails this test, matches no later branch and ends as the
    // empty part.
    if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
        const QString path = value.toUrl().toLocalFile();
        const QString fileName = headerParameter(QFileInfo(path).fileName());
        return ZEPStringWithFormat(QStringLiteral("Content-Disposition: form-data; name=\"%@\"; filename=\"%@\"\r\n"),
                                   name, fileName)
                   .toUtf8()
               + kOctetStreamLine + fileContents(path);
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return ZEPStringWithFormat(
                   QStringLiteral("Content-Disposition: form-data; name=\"%@\"; filename=\"%@.txt\"\r\n"), name, name)
                   .toUtf8()
               + kOctetStreamLine + value.toByteArray();
    }
    return Part();
}

QByteArray randomBoundary()
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray boundary = QByteArrayLiteral("ZEPFormBoundary");
    // sizeof also counts the closing NUL, so subtracting 1 leaves 62 characters, and bounded()
    // gives indexes 0 to 61. The prefix's 15 characters plus 24 make 39, within the 70 that
    // multipart allows.
    for (int i = 0; i < 24; ++i)
        boundary.append(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return boundary;
}

QByteArray boundaryNotIn(const QList<Part> &parts)
{
    // Draws again until no part contains the boundary, headers included. With no parts the first
    // draw is accepted.
    for (;;) {
        QByteArray boundary = randomBoundary();
        const bool clashes =
            std::any_of(parts.cbegin(), parts.cend(), [&](const Part &part) { return part.contains(boundary); });
        if (!clashes)
            return boundary;
    }
}

} // namespace

namespace ZEPURLRequestExtension {

Request requestWithURL(const QUrl &url, const QVariantMap &multipartForm)
{
    QList<Part> parts;
    for (auto field = multipartForm.cbegin(); field != multipartForm.cend(); ++field)
        parts.append(partForField(field.key(), field.value()));

    const QByteArray boundary = boundaryNotIn(parts);
    Request request;
    request.url = url;
    request.method = QByteArrayLiteral("POST");
    request.headers.append(
        {QByteArrayLiteral("Content-Type"),
         ZEPStringWithFormat(QStringLiteral("multipart/form-data; boundary=%@"), QString::fromLatin1(boundary))
             .toUtf8()});
    // The line break after a part belongs to the delimiter that follows, not to the content, so
    // file bytes arrive unchanged.
    for (const Part &part : parts)
        request.body += "--" + boundary + "\r\n" + part + "\r\n";
    // The trailing "--" marks the end of the form; for an empty form this line is the whole body.
    request.body += "--" + boundary + "--\r\n";
    return request;
}

} // namespace ZEPURLRequestExtension
