/*
 * Mixes blocks of audio channel by channel according to a list of ties, and converts that list to
 * and from a property dictionary. Edits go through replaceTies, which swaps in a complete new list
 * under the lock, while routeInputs walks the current list under the same lock. The other readers
 * look at the list without the lock, so they must stay on the thread that edits it. Ties are
 * immutable and shared by pointer, so copying the list for an edit copies pointers and not the
 * ties.
 */
#include "graph/ZEPChannelRouter.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"

#include <algorithm>

namespace {

const QString inputChannelKey = QStringLiteral("inputChannel");
const QString outputChannelKey = QStringLiteral("outputChannel");
const QString tiesKey = QStringLiteral("ties");

// A stored channel: a non-negative integer, else 0.
quint64 channelFrom(const QVariantMap &properties, const QString &key)
{
    // A missing value becomes 0 through value_or, and a stored -3 is raised to 0 before the cast,
    // which would otherwise wrap it to a huge unsigned channel number.
    const qint64 channel = ZEPPlist::integer(properties, {key}).value_or(0);
    return channel < 0 ? 0 : static_cast<quint64>(channel);
}

// Adds instead of copying, so ties that share an output sum there: 0.25 and 0.5 give 0.75. The sum
// is not limited to any range.
void addChannel(float *output, const float *input, quint64 frames) noexcept
{
    for (quint64 frame = 0; frame < frames; ++frame)
        output[frame] += input[frame];
}

} // namespace

std::shared_ptr<const ZEPAudioRouterTie> ZEPAudioRouterTie::tieForInputChannel(quint64 inputChannel,
                                                                               quint64 outputChannel)
{
    return std::make_shared<const ZEPAudioRouterTie>(inputChannel, outputChannel);
}

std::shared_ptr<const ZEPAudioRouterTie> ZEPAudioRouterTie::tieWithProperties(const QVariantMap &properties)
{
    return tieForInputChannel(channelFrom(properties, inputChannelKey), channelFrom(properties, outputChannelKey));
}

QVariantMap ZEPAudioRouterTie::properties() const
{
    // Stored as signed 64-bit numbers, the type that channelFrom reads back.
    return {{inputChannelKey, QVariant::fromValue(static_cast<qint64>(inputChannel_))},
            {outputChannelKey, QVariant::fromValue(static_cast<qint64>(outputChannel_))}};
}

QString ZEPAudioRouterTie::description() const
{
    return ZEPStringWithFormat("input channel %ld -> output channel %ld", inputChannel_, outputChannel_);
}

std::shared_ptr<ZEPAudioRouter> ZEPAudioRouter::router()
{
    return std::make_shared<ZEPAudioRouter>();
}

std::shared_ptr<ZEPAudioRouter> ZEPAudioRouter::routerWithProperties(const QVariantMap &properties)
{
    auto made = router();
    made->setProperties(properties);
    return made;
}

ZEPAudioRouter::Tie ZEPAudioRouter::tieForInputChannel(quint64 inputChannel, quint64 outputChannel) const
{
    // Compares channel numbers, not pointers. A list loaded by setProperties may hold repeats, and
    // the earliest of them is returned.
    const auto found = std::find_if(ties_.cbegin(), ties_.cend(), [&](const Tie &tie) {
        return tie->inputChannel() == inputChannel && tie->outputChannel() == outputChannel;
    });
    return found == ties_.cend() ? nullptr : *found;
}

bool ZEPAudioRouter::isInputChannel(quint64 inputChannel, quint64 outputChannel) const
{
    return tieForInputChannel(inputChannel, outputChannel) != nullptr;
}

std::set<quint64> ZEPAudioRouter::inputChannelsTiedToOutputChannel(quint64 outputChannel) const
{
    // The set folds repeated ties into one channel and returns the channels in ascending order,
    // whatever the order of the ties.
    std::set<quint64> channels;
    for (const Tie &tie : ties_)
        if (tie->outputChannel() == outputChannel)
            channels.insert(tie->inputChannel());
    return channels;
}

std::set<quint64> ZEPAudioRouter::outputChannelsTiedToInputChannel(quint64 inputChannel) const
{
    std::set<quint64> channels;
    for (const Tie &tie : ties_)
        if (tie->inputChannel() == inputChannel)
            channels.insert(tie->outputChannel());
    return channels;
}

void ZEPAudioRouter::tieInputChannel(quint64 inputChannel, quint64 outputChannel)
{
    // Without this check a second identical tie would add the input twice and double its level in
    // the output.
    if (isInputChannel(inputChannel, outputChannel))
        return;
    // The edit is made on a copy, so the allocation happens before replaceTies takes the lock that
    // the audio thread waits for.
    std::vector<Tie> ties = ties_;
    ties.push_back(ZEPAudioRouterTie::tieForInputChannel(inputChannel, outputChannel));
    replaceTies(std::move(ties));
}

void ZEPAudioRouter::untieInputChannel(quint64 inputChannel, quint64 outputChannel)
{
    const Tie tie = tieForInputChannel(inputChannel, outputChannel);
    if (!tie)
        return;
    std::vector<Tie> ties = ties_;
    // Finds by pointer the very tie looked up above, so erase gets a valid position. With 0 -> 1
    // stored twice, one call removes the first and the second keeps routing.
    ties.erase(std::find(ties.begin(), ties.end(), tie));
    replaceTies(std::move(ties));
}

void ZEPAudioRouter::clearTies()
{
    replaceTies({});
}

void ZEPAudioRouter::replaceTies(std::vector<Tie> ties)
{
    {
        std::lock_guard guard(lock_);
        ties_.swap(ties);
    }
    // `ties` now holds the old set and is freed here, outside the lock.
}

bool ZEPAudioRouter::routeInputs(const ZEPAudioBufferList *inputs, ZEPAudioBufferList *outputs, ZEPErrorRef *) noexcept
{
    if (!outputs)
        return false;
    // Cleared before the other checks, so each later return leaves silence and not an old block.
    // The inputs must not share sample memory with the outputs, or they would be wiped before they
    // are read.
    outputs->clear();
    if (!inputs)
        return true;
    if (inputs->frames() != outputs->frames())
        return false;
    const quint64 frames = outputs->frames();
    std::lock_guard guard(lock_);
    for (const Tie &tie : ties_) {
        const float *input = inputs->channel(tie->inputChannel());
        float *output = outputs->channel(tie->outputChannel());
        // Either pointer is null when the tie names a channel that its list lacks; the tie stays
        // in the router and works again with a wider list.
        if (input && output)
            addChannel(output, input, frames);
    }
    return true;
}

QVariantMap ZEPAudioRouter::properties() const
{
    QVariantList ties;
    for (const Tie &tie : ties_)
        ties.append(tie->properties());
    return {{tiesKey, ties}};
}

void ZEPAudioRouter::setProperties(const QVariantMap &properties)
{
    // An absent list leaves the ties alone, but a present and empty one removes them all.
    const std::optional<QVariantList> stored = ZEPPlist::array(properties, {tiesKey});
    if (!stored)
        return;
    std::vector<Tie> ties;
    ties.reserve(static_cast<size_t>(stored->size()));
    // Entries that are not dictionaries are dropped, while an empty dictionary still counts and
    // becomes the tie 0 -> 0.
    for (const QVariant &entry : *stored)
        if (ZEPPlist::isDictionary(entry))
            ties.push_back(ZEPAudioRouterTie::tieWithProperties(entry.toMap()));
    replaceTies(std::move(ties));
}

QString ZEPAudioRouter::description() const
{
    QString text = QStringLiteral("{(\n");
    for (size_t i = 0; i < ties_.size(); ++i) {
        text += QStringLiteral("    ") + ties_[i]->description();
        // The last tie gets no comma; an empty router gives just the opening and closing lines.
        text += i + 1 < ties_.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return text + QStringLiteral(")}");
}
