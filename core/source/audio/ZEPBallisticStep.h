#pragma once

/*
    The step of a level reading over a whole block, which every level
    meter's rise and fall take: the shown value approaches the measured
    one, leaving `amount` of the distance after every `time` seconds, so
    a block of `seconds` leaves amount^(seconds / time) of it; a time of 0
    jumps at once. Computed in double precision, rounded to a float once.

        shown = ZEPBallisticStep(amount, time).valueAfter(shown, measured, seconds);

    Many values stepped over the same seconds (a spectrum's bands) work
    the power out once with `over(seconds)` and step each value with it;
    the results are the same.

    Render thread: allocates nothing, takes no lock.
*/
class ZEPBallisticStep
{
public:
    ZEPBallisticStep(double amount, double time) noexcept : amount_(amount), time_(time) {}

    float valueAfter(float shown, float measured, double seconds) const noexcept
    {
        return over(seconds).valueAfter(shown, measured);
    }

    // The step over a fixed number of seconds.
    class Over
    {
    public:
        float valueAfter(float shown, float measured) const noexcept
        {
            if (jumps_)
                return measured;
            return float(double(measured) + (double(shown) - double(measured)) * remaining_);
        }
        // Whether the step jumps to the measurement, and else the share of
        // the distance it leaves: for stepping many values in vectors.
        bool jumps() const noexcept { return jumps_; }
        double remaining() const noexcept { return remaining_; }

    private:
        friend class ZEPBallisticStep;
        Over(bool jumps, double remaining) noexcept : jumps_(jumps), remaining_(remaining) {}
        bool jumps_;
        double remaining_;
    };
    Over over(double seconds) const noexcept;

private:
    double amount_;
    double time_;
};
