// A small program that uses the framework for one thing: it reads the
// audio file it is given, whole, and prints how many shared objects the
// process had loaded by then and whether FFmpeg's libavformat was among
// them (1 or 0). FileReadStartupBench times its start.
#include "files/formats/ZEPAudioFileReader.h"

#include <QUrl>

#include <cstdio>
#include <cstring>
#include <link.h>

namespace {

struct LoadedObjects
{
    int count = 0;
    bool ffmpeg = false;
};

int countObject(dl_phdr_info *info, size_t, void *loaded)
{
    auto &objects = *static_cast<LoadedObjects *>(loaded);
    ++objects.count;
    objects.ffmpeg = objects.ffmpeg || (info->dlpi_name && std::strstr(info->dlpi_name, "/libavformat.so"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    auto reader = ZEPAudioFileReader::readerWithURL(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (!reader)
        return 1;
    auto block = ZEPAudioBufferList::create(reader->numberOfChannels(), 4096);
    for (quint64 frame = 0; frame < reader->frames(); frame += 4096) {
        if (!reader->getAudio(*block, qint64(frame)))
            return 1;
    }
    LoadedObjects objects;
    dl_iterate_phdr(countObject, &objects);
    std::printf("%d %d\n", objects.count, objects.ffmpeg ? 1 : 0);
    return 0;
}
