#pragma once

#include "graph/ZEPAudioStream.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <initializer_list>

/*
    Entries of stream descriptions for graph tests:

        {{"processors", QVariantList{processorEntry("ConstantGenerator", "in"), ...}},
         {"connections", QVariantList{connectionEntry("c", "in", "out"), ...}}}
*/
inline QVariantMap processorEntry(const char *className, const char *identifier, QVariantMap settings = {})
{
    settings.insert("class", className);
    settings.insert("identifier", identifier);
    return settings;
}

inline QVariantMap connectionEntry(const char *identifier, const char *input, const char *output)
{
    return {{"identifier", identifier}, {"input", input}, {"output", output}};
}

// A bus list ("inputBuses" / "outputBuses") with the given identifiers.
inline QVariantList busEntries(std::initializer_list<const char *> identifiers)
{
    QVariantList buses;
    for (const char *identifier : identifiers)
        buses.append(QVariantMap{{"identifier", identifier}});
    return buses;
}

// The processor of `stream` named `identifier`, as a T; null when there is
// none or it is of another class.
template <class T>
T *processorIn(const ZEPAudioStream &stream, const char *identifier)
{
    return dynamic_cast<T *>(stream.processorWithIdentifier(QString::fromLatin1(identifier)));
}
