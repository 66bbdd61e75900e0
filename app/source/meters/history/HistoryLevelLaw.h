#pragma once

#include <QString>

#include <vector>

/*
    The level axis of the level and Leq histories: a linear amplitude a
    stands at p = sqrt(1000 a) / 20 below 0.1 (-20 dBFS) and at
    (20 log10 a + 20) x 0.025 + 0.5 above, so 0 is silence, 0.5 is -20 dB
    and 1 is 0 dB (louder levels lie above 1). `decibelsForPosition`
    inverts it. The grid's level lines stand every 6 dB from -6 to -72 dB,
    the ruler's labels ("%.0f") every 6 dB from -72 to 0 dB, ranked on
    that grid (0, -48, then -24 and -72, then every 12 dB).
*/
namespace HistoryLevelLaw {

double positionForAmplitude(float amplitude) noexcept;
float decibelsForPosition(double position) noexcept;

struct Mark
{
    QString text;
    double position;
    int rank; // how round the level is (RulerLabelChoice)
};
std::vector<double> gridPositions();
std::vector<Mark> rulerMarks();

} // namespace HistoryLevelLaw
