#pragma once

/*
    What a trace offers its filter: the parameters the filter reads. A
    trace that carries a filter (FilteredMeterTrace) implements it and
    announces "sampleRate", "filterFrequency" and "filterBandwidth" on
    every assignment. The getters may be called on any thread.
*/
class MeterTraceFilter
{
public:
    virtual ~MeterTraceFilter() = default;

    virtual double sampleRate() const noexcept = 0;
    virtual bool isFilterEnabled() const noexcept = 0;
    // Corner or centre frequency in Hz.
    virtual float filterFrequency() const noexcept = 0;
    // Bandwidth in octaves.
    virtual float filterBandwidth() const noexcept = 0;
};
