#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "meters/model/MeterTrace.h"
#include "ui/layers/ZEPLayer.h"

#include <algorithm>
#include <memory>
#include <vector>

/*
    The trace layers of a meter view, one per trace of the family's trace
    class, in the order the traces arrived: a view adds the layers of the
    traces the meter's "traces" change inserted and drops those of the
    ones it removed (`follow`). A layer class offers `setTrace`,
    `setMeter` and `trace`. Main thread only.

        layers_.follow(change, *container, scope);
*/
template <class Layer, class Trace, class FamilyMeter>
class TraceLayerList
{
public:
    const std::vector<std::shared_ptr<Layer>> &layers() const noexcept { return layers_; }

    // A layer for each trace of the class, over the container's bounds.
    void add(const std::vector<std::shared_ptr<MeterTrace>> &traces, ZEPLayer &container, FamilyMeter *meter)
    {
        for (const auto &entry : traces) {
            auto trace = std::dynamic_pointer_cast<Trace>(entry);
            if (!trace)
                continue;
            auto layer = std::make_shared<Layer>();
            layer->setMeter(meter);
            layer->setTrace(trace);
            layer->setFrame(container.bounds());
            container.addSublayer(layer);
            layers_.push_back(layer);
        }
    }

    // Takes the layers of the traces out of the tree and detaches them.
    void remove(const std::vector<std::shared_ptr<MeterTrace>> &traces)
    {
        const auto gone = std::stable_partition(layers_.begin(), layers_.end(), [&traces](const auto &layer) {
            return std::none_of(traces.begin(), traces.end(),
                                [&layer](const auto &trace) { return layer->trace().get() == trace.get(); });
        });
        for (auto layer = gone; layer != layers_.end(); ++layer)
            detach(**layer);
        layers_.erase(gone, layers_.end());
    }

    void removeAll()
    {
        for (const auto &layer : layers_)
            detach(*layer);
        layers_.clear();
    }

    // Adds or removes as a change of the meter's "traces" says.
    void follow(const ZEPObservedChange &change, ZEPLayer &container, FamilyMeter *meter)
    {
        std::vector<std::shared_ptr<MeterTrace>> traces;
        const bool inserted = change.kind == ZEPObservedChange::Kind::Insertion;
        for (const QVariant &value : inserted ? change.newValues : change.oldValues)
            traces.push_back(value.value<std::shared_ptr<MeterTrace>>());
        if (inserted)
            add(traces, container, meter);
        else if (change.kind == ZEPObservedChange::Kind::Removal)
            remove(traces);
    }

private:
    static void detach(Layer &layer)
    {
        layer.removeFromSuperlayer();
        layer.setTrace(nullptr);
        layer.setMeter(nullptr);
    }

    std::vector<std::shared_ptr<Layer>> layers_;
};
