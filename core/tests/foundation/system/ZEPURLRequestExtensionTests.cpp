/*
 * Checks that a map of form fields turns into a POST request with a multipart/form-data body.
 * Small forms are compared byte for byte; a larger one is read back by Python's email parser, so
 * that the encoding is not judged by code of its own kind. The tests take the boundary from the
 * request's Content-Type header, so they hold whatever boundary was chosen.
 */
#include "foundation/system/ZEPURLRequestExtension.h"

#include "support/TestTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ZEPURLRequestExtension::Request;
using ZEPURLRequestExtension::requestWithURL;

namespace {

const QUrl kURL(QStringLiteral("https://example.org/upload"));

QByteArray contentType(const Request &request)
{
    for (const auto &header : request.headers) {
        if (header.first == "Content-Type")
            return header.second;
    }
    return {};
}

// Returns empty bytes when the header is missing or names another type, which the caller can then
// catch with one emptiness check.
QByteArray boundaryOf(const Request &request)
{
    const QByteArray prefix = "multipart/form-data; boundary=";
    const QByteArray type = contentType(request);
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

// The parts as python's email package reads them: name, file name, header
// names and content of each.
QJsonArray partsReadByPython(const Request &request)
{
    // The parser wants a whole message, so the request's own Content-Type goes in front of the
    // body, with the blank line that ends the headers. It finds the parts only if that header and
    // the body use the same boundary.
    const QByteArray message = "Content-Type: " + contentType(request) + "\r\nMIME-Version: 1.0\r\n\r\n" + request.body;
    // Content travels as hex because JSON strings cannot carry arbitrary bytes. The assertion in
    // the script rejects bodies that the parser would otherwise repair and merely list as defects.
    const QByteArray json = TestTool::python(
        QStringLiteral(
            "import sys, json, email, email.policy\n"
            "message = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.HTTP)\n"
            "assert message.is_multipart() and not message.defects, message.defects\n"
            "print(json.dumps([{'name': p.get_param('name', header='content-disposition'),\n"
            "                   'filename': p.get_filename(), 'headers': list(p.keys()),\n"
            "                   'data': p.get_payload(decode=True).hex()} for p in message.iter_parts()]))\n"),
        message);
    return QJsonDocument::fromJson(json).array();
}

} // namespace

TEST(ZEPURLRequestExtension, TextFieldIsOnePartBetweenBoundaries)
{
    const Request request = requestWithURL(kURL, {{QStringLiteral("title"), QStringLiteral("Hello")}});
    EXPECT_EQ(request.url, kURL);
    EXPECT_EQ(request.method, "POST");
    const QByteArray boundary = boundaryOf(request);
    ASSERT_FALSE(boundary.isEmpty());
    EXPECT_EQ(request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n--"
                                + boundary + "--\r\n");

    // a value of no form kind still takes its place, empty
    const Request other = requestWithURL(kURL, {{QStringLiteral("list"), QVariantList{1, 2}}});
    EXPECT_EQ(other.body, "--" + boundaryOf(other) + "\r\n\r\n--" + boundaryOf(other) + "--\r\n");
}

// Every kind of field, a hostile key and a file holding boundary-like
// bytes, read back by an independent multipart parser.
TEST(ZEPURLRequestExtension, FieldsSurviveAnIndependentParser)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("take \"1\".wav"));
    // The explicit length keeps the embedded zero from ending the data. It covers the 29 bytes
    // spelled out plus the literal's closing zero, 30 in all.
    const QByteArray fileBytes = QByteArray("RIFF\r\n--ZEPFormBoundary\r\n--\0\xFF", 30);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileBytes);
    // Closing flushes the data, so the bytes are on disk before the request is built from the
    // file's URL.
    file.close();

    // Quote and backslash must come back unchanged, while CR and LF are dropped. Kept, they would
    // end the header line and make the rest of the key a header of its own.
    const QString hostileKey = QStringLiteral("a\"b\\c\r\nX-Injected: yes");
    const QVariantMap form{
        {QStringLiteral("count"), 42},
        {QStringLiteral("log"), QByteArray("line 1\r\nline 2")},
        {QStringLiteral("recording"), QUrl::fromLocalFile(path)},
        {QStringLiteral("title"), QStringLiteral("Gr\u00FC\u00DFe")},
        {hostileKey, QStringLiteral("v")},
    };
    const Request request = requestWithURL(kURL, form);
    const QJsonArray parts = partsReadByPython(request);
    ASSERT_EQ(parts.size(), form.size());

    // The order is that of QVariantMap, which iterates by sorted key, so the key starting with a
    // comes first although it was listed last. Raw bytes become a file named after their key,
    // log.txt, and a file URL keeps its own file name.
    struct Expected
    {
        QString name;
        QString filename;
        QByteArray data;
    } expected[] = {
        {QStringLiteral("a\"b\\cX-Injected: yes"), QString(), "v"},
        {QStringLiteral("count"), QString(), "42"},
        {QStringLiteral("log"), QStringLiteral("log.txt"), "line 1\r\nline 2"},
        {QStringLiteral("recording"), QStringLiteral("take \"1\".wav"), fileBytes},
        {QStringLiteral("title"), QString(), QStringLiteral("Gr\u00FC\u00DFe").toUtf8()},
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QJsonObject part = parts[i].toObject();
        EXPECT_EQ(part[QStringLiteral("name")].toString(), expected[i].name) << i;
        EXPECT_EQ(part[QStringLiteral("filename")].toString(), expected[i].filename) << i;
        EXPECT_EQ(QByteArray::fromHex(part[QStringLiteral("data")].toString().toLatin1()), expected[i].data) << i;
        EXPECT_FALSE(part[QStringLiteral("headers")].toArray().contains(QStringLiteral("X-Injected"))) << i;
    }
    // If the boundary occurred in the file, a parser would end that part too early.
    EXPECT_FALSE(fileBytes.contains(boundaryOf(request)));
}
