// Fuzz target for stored waveform overview tables: the first byte picks the
// class (as a file's extension does), the rest is the table as read from
// the file.
#include "files/waveform/ZEPWaveform.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <vector>

// Loads the bytes as each kind of table and reads them back in windows
// that start and end outside the table: every read stays in the table.
int ZEPWaveformFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QStringList classes = ZEPWaveformRegistry::shared().classNames();
    const QString className = classes.value(data[0] % classes.size());
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const std::shared_ptr<ZEPWaveform> waveform =
        ZEPWaveform::waveformWithFileName(QStringLiteral("take.00.") + className, bytes);
    if (!waveform)
        return 0;
    const qint64 entries = qint64(waveform->numberOfEntries());
    std::vector<float> values(std::size_t(entries + 8));
    waveform->getPositiveValues(values.data(), -3, entries + 6);
    waveform->getNegativeValues(values.data(), entries - 2, 5);
    waveform->swap();
    waveform->setPositiveValues(values.data(), -4, entries + 8);
    waveform->setNegativeValues(values.data(), 1, entries + 8);
    waveform->getPositiveValues(values.data(), 0, entries);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPWaveformFuzzOneInput)
