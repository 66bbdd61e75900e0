#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class ZEPAudioFileChunk;
class ZEPAudioFileContent;

/*
    The iXML production-metadata document (root element BWFXML) that
    broadcast and location-recording files carry in an "iXML" chunk, to
    and from a content's metadata and labels.

    Writing: the key map's "ixml" values (the production keys inside
    USER), the labels of types "sync" and "event" as SYNC_POINTs (sample
    positions at the file's rate; an "absolute" location, in any case,
    counts from the time reference), and a copy of the broadcast-wave
    values inside BEXT (which the writer then takes out of the metadata:
    the "bext" chunk need not carry them again). Texts are escaped; the
    UMID is written as hexadecimal text.

    Reading: the same, back; other elements keep their lower-case names
    as metadata keys. The document is untrusted: ZEPXMLParser bounds it,
    and a document that does not parse gives what was read before.

    Functions of their arguments; one thread per content.
*/
namespace ZEPIXMLMetadata {

// Whether the content has anything the document carries.
bool hasIXMLMetadata(const ZEPAudioFileContent &content);
// The document, as UTF-8; takes the broadcast keys out of the metadata.
QByteArray ixmlDocument(ZEPAudioFileContent &content);
// Appends the document and a pad byte when its length is odd.
void appendIXMLToChunk(ZEPAudioFileContent &content, ZEPAudioFileChunk &chunk);
// Makes `chunk` an "iXML" chunk of the document when the content has
// anything it carries; false, and `chunk` untouched, otherwise.
bool makeIXMLChunk(ZEPAudioFileContent &content, ZEPAudioFileChunk &chunk);
// Appends one element for the value to `text`, recursing into
// dictionaries and lists; dates and byte data append nothing.
void appendIXMLValue(const QVariant &value, const QString &key, QString &text);

// Reads a document into the content's metadata and labels.
void parseIXMLData(ZEPAudioFileContent &content, const QByteArray &document);
// The same for the document an "iXML" chunk holds (at most 16 MiB of it).
void parseIXMLChunk(ZEPAudioFileContent &content, const ZEPAudioFileChunk &chunk);

// "track_list" gives "trackList": underscores removed, the character
// after a run of them upper-cased.
QString camelCaseForSnakeCase(const QString &text);
// Moves the value under `key` to the key's camel-case form.
void replaceSnakeCaseKey(const QString &key, QVariantMap &dictionary);

} // namespace ZEPIXMLMetadata
