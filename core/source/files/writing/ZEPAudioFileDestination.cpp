/*
 * Builds result file URLs by plain joining; the suffix must bring its own dot, as in ".wav".
 */
#include "files/writing/ZEPAudioFileDestination.h"

#include "foundation/system/ZEPURLExtension.h"

bool ZEPAudioFileDestination::hasUsableDestination() const
{
    return !baseDirectory_.isEmpty() && ZEPURLExtension::isNameInsideFolder(baseFilename_);
}

QUrl ZEPAudioFileDestination::destinationURLWithSuffix(const QString &suffix) const
{
    return QUrl::fromLocalFile(baseDirectory_.toLocalFile() + QLatin1Char('/') + baseFilename_ + suffix);
}
