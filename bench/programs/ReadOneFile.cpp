// A small program that uses the framework for one thing: it reads the
// audio file it is given, whole, and prints how many shared objects the
// process had loaded by then. FileReadStartupBench times its start.
#include "files/formats/ZEPAudioFileReader.h"

#include <QUrl>

#include <cstdio>
#include <link.h>

namespace {

int countObject(dl_phdr_info *, size_t, void *count)
{
    ++*static_cast<int *>(count);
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
    int objects = 0;
    dl_iterate_phdr(countObject, &objects);
    std::printf("%d\n", objects);
    return 0;
}
