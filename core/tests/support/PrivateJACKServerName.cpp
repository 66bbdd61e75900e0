#include "support/PrivateJACKServerName.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace {

QByteArray poolName(int index)
{
    return "mirovan-test-" + QByteArray::number(index);
}

} // namespace

PrivateJACKServerName::PrivateJACKServerName(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!takeFreeName() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

PrivateJACKServerName::~PrivateJACKServerName()
{
    // Closing drops the lock: the name is free for the next lease.
    if (lockFile_ >= 0)
        ::close(lockFile_);
}

bool PrivateJACKServerName::isPoolName(const QByteArray &name)
{
    for (int index = 0; index < poolSize; ++index)
        if (name == poolName(index))
            return true;
    return false;
}

bool PrivateJACKServerName::takeFreeName()
{
    for (int index = 0; index < poolSize; ++index) {
        // Per user, as jackd's server names are; a fixed folder, so that
        // every test program finds the same files.
        const QByteArray path = "/tmp/" + poolName(index) + "-" + QByteArray::number(::getuid()) + ".lock";
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            continue;
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) {
            name_ = poolName(index);
            lockFile_ = file;
            return true;
        }
        ::close(file);
    }
    return false;
}
