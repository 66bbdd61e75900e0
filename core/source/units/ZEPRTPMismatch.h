#pragma once

#include <QString>
#include <QtGlobal>

/*
    An RTP stream of linear PCM whose packets, read with the encoding and
    channel count chosen, do not make the frames their timestamps step by,
    and the user's words for it: what arrives, how it reads, and what would
    read it whole, preferring a change of the encoding alone, then of the
    channel count alone:

        Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16.
        Packets of 347 frames by their timestamps, 1388 bytes, not whole frames as L24 stereo: the sender may send L16.
*/
struct ZEPRTPMismatch
{
    quint32 stepFrames = 0; // frames a packet carries by its timestamps
    quint32 payloadLength = 0; // bytes of its payload
    quint8 bytesPerSample = 0; // as read: 2 (L16) or 3 (L24)
    quint8 channels = 0; // as read
    bool configured = false; // read as configured (not as a static payload type fixes it)

    QString text() const;
};
