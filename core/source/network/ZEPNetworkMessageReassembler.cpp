#include "network/ZEPNetworkMessageReassembler.h"

#include <QtEndian>

#include <algorithm>

ZEPNetworkMessageReassembler::Space ZEPNetworkMessageReassembler::readSpace() noexcept
{
    if (tooLong_)
        return {};
    if (headerReceived_ < headerLength)
        return {reinterpret_cast<char *>(header_) + headerReceived_, headerLength - headerReceived_};
    return {payload_.data() + payloadReceived_, std::size_t(payload_.size()) - payloadReceived_};
}

ZEPNetworkMessageReassembler::Step ZEPNetworkMessageReassembler::didRead(std::size_t count)
{
    if (tooLong_)
        return Step::TooLong;
    if (headerReceived_ < headerLength) {
        headerReceived_ += std::min(count, headerLength - headerReceived_);
        return headerReceived_ < headerLength ? Step::Incomplete : lengthRead();
    }
    payloadReceived_ += std::min(count, std::size_t(payload_.size()) - payloadReceived_);
    if (payloadReceived_ == announcedLength_)
        return Step::Message;
    if (payloadReceived_ == std::size_t(payload_.size())) {
        // Doubling keeps the copies few; the block never outgrows the message.
        const std::size_t grown = std::min<std::size_t>(announcedLength_, 2 * payloadReceived_);
        payload_.resize(qsizetype(grown));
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
    payload_ = QByteArray(qsizetype(std::min<std::size_t>(announcedLength_, firstBlockLength)), Qt::Uninitialized);
    payloadReceived_ = 0;
    return announcedLength_ == 0 ? Step::Message : Step::Progress;
}

float ZEPNetworkMessageReassembler::progress() const noexcept
{
    if (headerReceived_ < headerLength || announcedLength_ == 0)
        return 0.0f;
    return float(double(payloadReceived_) / double(announcedLength_));
}

QByteArray ZEPNetworkMessageReassembler::takeMessage() noexcept
{
    QByteArray message = std::move(payload_);
    payload_ = QByteArray();
    headerReceived_ = 0;
    payloadReceived_ = 0;
    announcedLength_ = 0;
    return message;
}
