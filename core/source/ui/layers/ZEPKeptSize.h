#pragma once

#include <QSize>

/*
    The size a reused buffer keeps: it grows at once to the largest size
    asked for, and now and then shrinks to the largest asked for since the
    last look, so a large frame that is gone does not keep the buffer large.
*/
class ZEPKeptSize
{
public:
    // Asks for `size`; gives the size to keep.
    QSize keep(QSize size) noexcept
    {
        largestRecent_ = largestRecent_.expandedTo(size);
        if (++asksSinceCheck_ >= asksPerCheck) {
            kept_ = largestRecent_;
            largestRecent_ = QSize();
            asksSinceCheck_ = 0;
        }
        kept_ = kept_.expandedTo(size);
        return kept_;
    }

private:
    // Asks between two looks (two seconds of one view at 60 Hz).
    static constexpr int asksPerCheck = 120;

    QSize kept_;
    QSize largestRecent_;
    int asksSinceCheck_ = 0;
};
