#pragma once

/*
    The step of a level reading over a whole block, which every level
    meter's rise and fall take: the shown value approaches the measured
    one, leaving `amount` of the distance after every `time` seconds, so
    a block of `seconds` leaves amount^(seconds / time) of it; a time of 0
    jumps at once. Computed in double precision, rounded to a float once.

        shown = ZEPBallisticStep(amount, time).valueAfter(shown, measured, seconds);

    Render thread: allocates nothing, takes no lock.
*/
class ZEPBallisticStep
{
public:
    ZEPBallisticStep(double amount, double time) noexcept : amount_(amount), time_(time) {}

    float valueAfter(float shown, float measured, double seconds) const noexcept;

private:
    double amount_;
    double time_;
};
