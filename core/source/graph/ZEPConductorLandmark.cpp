/*
 * Works out from a landmark's flags whether it matters for a play direction, and formats its
 * fields as text.
 */
#include "graph/ZEPConductorLandmark.h"

#include "foundation/text/ZEPFormat.h"

ZEPConductorLandmark::~ZEPConductorLandmark() = default;

bool ZEPConductorLandmark::hasForwardFlag() const noexcept
{
    return stopWhenForward() || jumpWhenForward() || reverseDirectionWhenForward();
}

bool ZEPConductorLandmark::hasReverseFlag() const noexcept
{
    return stopWhenReverse() || jumpWhenReverse() || reverseDirectionWhenReverse();
}

// An action counts in both directions, so an enabled subclass with no flag set still counts here
// and in countsReverse.
bool ZEPConductorLandmark::countsForward() const noexcept
{
    return isEnabled() && (hasForwardFlag() || hasAction());
}

bool ZEPConductorLandmark::countsReverse() const noexcept
{
    return isEnabled() && (hasReverseFlag() || hasAction());
}

QString ZEPConductorLandmark::description() const
{
    // Each field is loaded on its own, so an edit made meanwhile can leave old and new values in
    // one string.
    return ZEPStringWithFormat(QStringLiteral("location: %f, stop: %d/%d, jump: %d/%d, jumpLocation: %f, "
                                              "reverseDirection: %d/%d"),
                               location(), int(stopWhenForward()), int(stopWhenReverse()), int(jumpWhenForward()),
                               int(jumpWhenReverse()), jumpLocation(), int(reverseDirectionWhenForward()),
                               int(reverseDirectionWhenReverse()));
}
