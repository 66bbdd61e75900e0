#include "support/HostileFiles.h"

#include "support/ProcessUsage.h"
#include "support/TestToolSpawn.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Whether this file is built with AddressSanitizer (GCC and clang say it
// their own ways).
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_FILES_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_FILES_UNDER_ASAN 1
#endif
#endif
#ifndef HOSTILE_FILES_UNDER_ASAN
#define HOSTILE_FILES_UNDER_ASAN 0
#endif

namespace {

// The sanitizers' shadow memory and quarantine grow the resident memory
// of what a test does several times over; the bound grows with them.
constexpr qint64 hostileFilesMemoryFactor = MIROVAN_TEST_UNDER_TSAN ? 8 : HOSTILE_FILES_UNDER_ASAN ? 4 : 1;

} // namespace

HostileFiles::HostileFiles(const QString &folder, const QString &stem, qint64 limit, const QString &suffix)
    : fifo_(folder + QLatin1Char('/') + stem + QStringLiteral(".fifo") + suffix),
      zero_(folder + QLatin1Char('/') + stem + QStringLiteral(".zero") + suffix),
      large_(folder + QLatin1Char('/') + stem + QStringLiteral(".large") + suffix)
{
    QFile large(large_);
    made_ = ::mkfifo(QFile::encodeName(fifo_).constData(), 0600) == 0 && QFile::link(QStringLiteral("/dev/zero"), zero_)
            && large.open(QIODevice::WriteOnly) && large.resize(limit + 1);
}

std::vector<HostileFiles::Case> HostileFiles::cases() const
{
    return {{"fifo", fifo_}, {"zero", zero_}, {"large", large_}};
}

HostileFiles::Guard::Guard(std::vector<QString> fifos, std::chrono::milliseconds timeout, qint64 memoryGrowth)
    : fifos_(std::move(fifos)), thread_([this, timeout, memoryGrowth] { watch(timeout, memoryGrowth); })
{
}

HostileFiles::Guard::~Guard()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

void HostileFiles::Guard::watch(std::chrono::milliseconds timeout, qint64 memoryGrowth)
{
    using Clock = std::chrono::steady_clock;
    const qint64 start = ProcessUsage::now().residentBytes;
    memoryGrowth *= hostileFilesMemoryFactor;
    const Clock::time_point release = Clock::now() + timeout;
    const Clock::time_point giveUp = release + timeout;
    std::unique_lock lock(mutex_);
    while (!done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; })) {
        if (ProcessUsage::now().residentBytes - start > memoryGrowth) {
            std::fprintf(stderr, "HostileFiles: a reader kept reading past %lld MiB\n",
                         static_cast<long long>(memoryGrowth >> 20));
            std::abort();
        }
        if (Clock::now() >= giveUp) {
            std::fprintf(stderr, "HostileFiles: a reader still runs %lld ms after the FIFOs were released\n",
                         static_cast<long long>(timeout.count()));
            std::abort();
        }
        if (Clock::now() >= release && !released_.load()) {
            // Read and write at once: never waits, and lets a reader blocked
            // in open go on (it then meets the end of the file).
            for (const QString &fifo : fifos_) {
                const int descriptor = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0)
                    ::close(descriptor);
            }
            released_.store(true);
        }
    }
}
