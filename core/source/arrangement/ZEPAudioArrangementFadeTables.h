#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

/*
    The named fade curves of arrangement edits: each table holds n + 1
    points of a curve over 0 ... 1 (n intervals), then one guard entry of
    1.0 that the interpolation reads at the top end.

        "none", "-3dB", "-6dB"     constant (n = 0)
        "linear"                   0 to 1 (n = 1)
        "power"                    sqrt(i / 128) (n = 128)
        "easeIn", "easeOut", "easeInOut"   cubic Bezier curves (n = 128)

    Built once on first use; read-only afterwards, so any thread reads it.
*/
class ZEPAudioArrangementFadeTables
{
public:
    struct Names
    {
        static inline const QString none = QStringLiteral("none");
        static inline const QString minus3dB = QStringLiteral("-3dB");
        static inline const QString minus6dB = QStringLiteral("-6dB");
        static inline const QString linear = QStringLiteral("linear");
        static inline const QString power = QStringLiteral("power");
        static inline const QString easeIn = QStringLiteral("easeIn");
        static inline const QString easeOut = QStringLiteral("easeOut");
        static inline const QString easeInOut = QStringLiteral("easeInOut");
    };

    static const ZEPAudioArrangementFadeTables &shared();

    QStringList names() const;
    bool contains(const QString &name) const { return tables_.count(name) != 0; }
    // The entries of a table, guard included; null for an unknown name.
    const std::vector<float> *table(const QString &name) const;

    // The number of intervals of a table (entries - 2).
    static quint64 intervals(const std::vector<float> &table) noexcept { return table.size() - 2; }
    // The table's curve at pos, held within 0 ... n, between its points.
    static float valueAt(const std::vector<float> &table, float position) noexcept;

private:
    ZEPAudioArrangementFadeTables();

    std::map<QString, std::vector<float>> tables_;
};
