#pragma once

#include "files/formats/ZEPAudioFileReader.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/*
    Puts a hold on one open file's reads (ZEPAudioFileReader::ReadHold)
    for the object's life: `wait` runs at the start of each read, with the
    frame asked, on the reading thread, and holds it as long as it waits.
    The hold itself is kept for the whole process, so a read that found it
    just before the object took it off still finds it, and what `wait`
    captures lives as long.

        HeldAudioFileReads held(generator->audioFile(), [gate](qint64 frame) { gate->wait(frame); });
*/
class HeldAudioFileReads
{
public:
    using Wait = std::function<void(qint64 frame)>;

    HeldAudioFileReads(const std::shared_ptr<ZEPAudioFileReader> &file, Wait wait) : file_(file)
    {
        if (file)
            file->setReadHold(&kept(std::move(wait)));
    }
    ~HeldAudioFileReads()
    {
        if (const auto file = file_.lock())
            file->setReadHold(nullptr);
    }
    HeldAudioFileReads(const HeldAudioFileReads &) = delete;
    HeldAudioFileReads &operator=(const HeldAudioFileReads &) = delete;

private:
    class Hold final : public ZEPAudioFileReader::ReadHold
    {
    public:
        explicit Hold(Wait wait) : wait_(std::move(wait)) {}
        void beforeRead(const ZEPAudioFileReader &, qint64 frame) const override { wait_(frame); }

    private:
        const Wait wait_;
    };

    static const Hold &kept(Wait wait)
    {
        static std::mutex lock;
        static auto *holds = new std::vector<std::unique_ptr<Hold>>; // lives as long as the process
        std::lock_guard guard(lock);
        holds->push_back(std::make_unique<Hold>(std::move(wait)));
        return *holds->back();
    }

    std::weak_ptr<ZEPAudioFileReader> file_;
};
