#pragma once

#include "meters/layers/frequency/RulerText.h"

#include <QFont>
#include <QString>

#include <functional>
#include <vector>

/*
    The labels a ruler placed, kept with what placed them. Measuring the
    texts (shaping them in the font) is most of what placing costs, and a
    ruler that stands still places the same labels frame after frame: a
    ruler hands over what its placing reads (the font, the texts and the
    numbers: its length and thickness, each label's place and rank, its
    range) and gets the labels placed for equal ones, placing anew only
    when any differs. The texts are given each time, so a text that reads
    state of its own (a view's range) is still seen to change.

        auto &next = cache_.next();
        next.font = font;
        next.texts.push_back(text);
        next.numbers = {width, height};
        const auto &placed = cache_.placed([&] { return placeLabels(); });

    Main thread.
*/
class RulerLabelCache
{
public:
    struct Inputs
    {
        QFont font;
        std::vector<QString> texts;
        std::vector<double> numbers;
    };
    using Place = std::function<std::vector<RulerLabel>()>;

    // The inputs of the labels to be placed next, emptied (their storage
    // kept), for the ruler to fill before `placed`.
    Inputs &next();
    // The labels kept when the next inputs equal those they were placed
    // for, else those `place` gives, kept with the next inputs.
    const std::vector<RulerLabel> &placed(const Place &place);

    // How often `place` ran, for tests.
    quint64 placeCount() const noexcept { return placeCount_; }

private:
    Inputs kept_;
    Inputs next_;
    bool valid_ = false;
    std::vector<RulerLabel> labels_;
    quint64 placeCount_ = 0;
};
