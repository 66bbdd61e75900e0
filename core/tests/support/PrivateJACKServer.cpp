#include "support/PrivateJACKServer.h"

#include "support/PrivateJACKServerName.h"
#include "support/TestToolSpawn.h"

#include <QString>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

PrivateJACKServer::PrivateJACKServer(QByteArray name) : name_(std::move(name)) {}

PrivateJACKServer::~PrivateJACKServer()
{
    stop();
}

bool PrivateJACKServer::start(int rate, int periodFrames)
{
    terminate();
    // The new server's registration takes over any entry a killed one left.
    leftItsEntry_ = false;
    return launch(rate, periodFrames);
}

bool PrivateJACKServer::launch(int rate, int periodFrames)
{
    if (!PrivateJACKServerName::isPoolName(name_))
        return false;
    const QByteArray rateText = QByteArray::number(rate);
    const QByteArray periodText = QByteArray::number(periodFrames);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("jackd", "jackd", "-n", name_.constData(), "-d", "dummy", "-r", rateText.constData(), "-p",
                 periodText.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0)
        return false;
    const TestTool::SpawnResult wait =
        TestTool::spawnAndWait(QStringLiteral("jack_wait"),
                               {QStringLiteral("-s"), QString::fromUtf8(name_), QStringLiteral("-w"),
                                QStringLiteral("-t"), QStringLiteral("20")},
                               {});
    return wait.exitedNormally && wait.exitCode == 0 && wait.standardOutput.contains("available");
}

void PrivateJACKServer::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    if (waitForExit(10000))
        leftItsEntry_ = true;
}

void PrivateJACKServer::freeze()
{
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void PrivateJACKServer::resume()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void PrivateJACKServer::stop()
{
    terminate();
    // A killed server's entry in jackd's machine-wide table names its dead
    // process. A later jackd under this name takes the entry over only while
    // no process has that number: once the number is given to another
    // process (soon, on a busy machine), the name counts as "already active"
    // and every later start under it fails. A server started and stopped
    // now takes the entry over and leaves it clean.
    if (leftItsEntry_) {
        leftItsEntry_ = false;
        launch(48000, 512);
        terminate();
    }
}

void PrivateJACKServer::terminate()
{
    if (pid_ <= 0)
        return;
    resume(); // a stopped process takes no SIGTERM
    ::kill(pid_, SIGTERM);
    if (!waitForExit(10000))
        kill();
}

bool PrivateJACKServer::waitForExit(int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; ++waited) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
