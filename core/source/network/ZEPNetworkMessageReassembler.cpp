/*
 * Cuts a byte stream into messages by handing out the space for each read and then accounting for
 * what arrived. The header bytes come first; lengthRead decodes them and reserves the first block,
 * which didRead fills and grows through holdPayload. takeMessage returns the reservation and
 * clears the counters for the next header, but the two failure flags stay set, so a refused stream
 * remains refused.
 */
#include "network/ZEPNetworkMessageReassembler.h"

#include "network/ZEPNetworkConnectionBudget.h"

#include <QtEndian>

#include <algorithm>

ZEPNetworkMessageReassembler::Space ZEPNetworkMessageReassembler::readSpace() noexcept
{
    if (tooLong_ || overBudget_)
        return {};
    if (headerReceived_ < headerLength)
        return {reinterpret_cast<char *>(header_) + headerReceived_, headerLength - headerReceived_};
    return {payload_.data() + payloadReceived_, std::size_t(payload_.size()) - payloadReceived_};
}

ZEPNetworkMessageReassembler::Step ZEPNetworkMessageReassembler::didRead(std::size_t count)
{
    if (tooLong_)
        return Step::TooLong;
    if (overBudget_)
        return Step::OverBudget;
    if (headerReceived_ < headerLength) {
        headerReceived_ += std::min(count, headerLength - headerReceived_);
        return headerReceived_ < headerLength ? Step::Incomplete : lengthRead();
    }
    payloadReceived_ += std::min(count, std::size_t(payload_.size()) - payloadReceived_);
    if (payloadReceived_ == announcedLength_)
        return Step::Message;
    // A full block must grow now, or readSpace would offer no room for the next read. For 200000
    // announced bytes the blocks are 65536, 131072 and then 200000.
    if (payloadReceived_ == std::size_t(payload_.size())) {
        // Doubling keeps the copies few; the block never outgrows the message.
        const std::size_t grown = std::min<std::size_t>(announcedLength_, 2 * payloadReceived_);
        if (!holdPayload(grown))
            return Step::OverBudget;
    }
    return Step::Progress;
}

ZEPNetworkMessageReassembler::Step ZEPNetworkMessageReassembler::lengthRead()
{
    announcedLength_ = qFromBigEndian<quint32>(header_);
    if (announcedLength_ > maximumMessageLength_) {
        tooLong_ = true;
        return Step::TooLong;
    }
    payloadReceived_ = 0;
    if (!holdPayload(std::min<std::size_t>(announcedLength_, firstBlockLength)))
        return Step::OverBudget;
    // An empty payload is complete at once, as no further read would belong to it.
    return announcedLength_ == 0 ? Step::Message : Step::Progress;
}

float ZEPNetworkMessageReassembler::progress() const noexcept
{
    if (headerReceived_ < headerLength || announcedLength_ == 0)
        return 0.0f;
    return float(double(payloadReceived_) / double(announcedLength_));
}

bool ZEPNetworkMessageReassembler::holdPayload(std::size_t length)
{
    // Only the growth is reserved: going from 65536 to 131072 takes another 65536.
    const auto more = qint64(length) - qint64(payload_.size());
    if (budget_ && !budget_->reserve(more)) {
        overBudget_ = true;
        return false;
    }
    held_ += more;
    if (payload_.isNull())
        payload_ = QByteArray(qsizetype(length), Qt::Uninitialized);
    else
        payload_.resize(qsizetype(length));
    return true;
}

void ZEPNetworkMessageReassembler::releaseHeld() noexcept
{
    if (budget_)
        budget_->release(held_);
    held_ = 0;
}

QByteArray ZEPNetworkMessageReassembler::takeMessage() noexcept
{
    releaseHeld();
    QByteArray message = std::move(payload_);
    // holdPayload reckons growth from the payload's size, so the next message must start from an
    // empty array.
    payload_ = QByteArray();
    headerReceived_ = 0;
    payloadReceived_ = 0;
    announcedLength_ = 0;
    return message;
}

void ZEPNetworkMessageReassembler::abandon() noexcept
{
    (void)takeMessage();
}
