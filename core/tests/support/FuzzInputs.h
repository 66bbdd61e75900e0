#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <random>

// Deterministic inputs for the fuzz targets the test programs run: each
// seed as it is, then mutations of the seeds (bytes changed, inserted,
// removed, truncated, a piece of another seed spliced in) and plain random
// bytes, from a fixed random sequence so that a failure repeats.
namespace FuzzInputs {

inline QByteArray mutated(QByteArray bytes, const QList<QByteArray> &seeds, std::mt19937 &random)
{
    const int edits = 1 + int(random() % 8);
    for (int edit = 0; edit < edits; ++edit) {
        const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(random() % quint32(bytes.size()));
        switch (random() % 5) {
        case 0:
            if (!bytes.isEmpty())
                bytes[at] = char(random());
            break;
        case 1:
            bytes.insert(at, char(random()));
            break;
        case 2:
            bytes.remove(at, 1 + qsizetype(random() % 4));
            break;
        case 3:
            bytes.truncate(at);
            break;
        default: {
            const QByteArray &other = seeds[qsizetype(random() % quint32(seeds.size()))];
            const qsizetype from = other.isEmpty() ? 0 : qsizetype(random() % quint32(other.size()));
            bytes.insert(at, other.mid(from, 1 + qsizetype(random() % 16)));
            break;
        }
        }
    }
    return bytes;
}

// Calls `target` with every seed and `rounds` further inputs.
inline void run(const QList<QByteArray> &seeds, int rounds, quint32 randomSeed,
                const std::function<int(const std::uint8_t *, std::size_t)> &target)
{
    const auto call = [&](const QByteArray &bytes) {
        target(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    };
    for (const QByteArray &seed : seeds)
        call(seed);
    std::mt19937 random(randomSeed);
    for (int round = 0; round < rounds; ++round) {
        if (round % 8 == 7) {
            QByteArray bytes(qsizetype(random() % 64), Qt::Uninitialized);
            for (char &byte : bytes)
                byte = char(random());
            call(bytes);
        } else {
            call(mutated(seeds[qsizetype(random() % quint32(seeds.size()))], seeds, random));
        }
    }
}

} // namespace FuzzInputs
