/*
 * Runs outside programs for the tests and gives them a fixed locale. spawnAndWait() makes three
 * pipes, spawns the child on them, lets exchange() move the data until both outputs close, and
 * only then collects the exit status. Pipe ends are closed through closeEnd(), which marks them
 * -1, so later steps can tell which are still open and closing again does nothing.
 */
#include "support/TestToolSpawn.h"

#include <QProcessEnvironment>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace TestTool {

// The only file that knows where the checkout lies: a path compiled into
// every test file would make each clone miss the compiler cache.
QString scriptPath(const QString &name)
{
    return QStringLiteral(MIROVAN_TEST_SCRIPTS "/") + name;
}

QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // It would still pick the tools' message catalogues.
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

namespace {

// Closes a pipe end once; -1 marks a closed end.
void closeEnd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Feeds `input` to `in` and collects `out` and `err` until both close.
void exchange(int &in, int &out, int &err, const QByteArray &input, SpawnResult &result)
{
    qsizetype written = 0;
    // With nothing to send, the child must see the end of its input at once, or one that reads it
    // would wait forever.
    if (input.isEmpty())
        closeEnd(in);
    // Both outputs are read in one loop, because a child blocked on a full error pipe would never
    // finish its standard output. Input still unsent when both have closed is dropped.
    while (out >= 0 || err >= 0) {
        // poll() skips negative descriptors and reports no events for them, so closed ends can
        // keep their slots and the indexes stay fixed.
        std::array<pollfd, 3> fds{{{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0)
            return;
        if (in >= 0 && fds[0].revents) {
            const ssize_t count = ::write(in, input.constData() + written, size_t(input.size() - written));
            written += count > 0 ? count : 0;
            if (count <= 0 || written == input.size())
                closeEnd(in);
        }
        const std::pair<int *, QByteArray *> readers[] = {{&out, &result.standardOutput},
                                                          {&err, &result.standardError}};
        for (std::size_t index = 0; index < 2; ++index) {
            // Any event counts, not just POLLIN: a hang-up alone must lead to the read that
            // returns 0 and closes the end, or the loop would spin.
            if (*readers[index].first < 0 || !fds[index + 1].revents)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(*readers[index].first, buffer, sizeof buffer);
            if (count <= 0)
                closeEnd(*readers[index].first);
            else
                readers[index].second->append(buffer, count);
        }
    }
    closeEnd(in);
}

// The null-terminated array of C strings that posix_spawn takes.
std::vector<char *> spawnPointers(std::vector<QByteArray> &strings)
{
    // The pointers refer to the strings' own storage, so `strings` must outlive them and stay
    // unchanged.
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (QByteArray &string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

SpawnResult spawnAndWait(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    SpawnResult result;
    std::array<int, 2> in{-1, -1}, out{-1, -1}, err{-1, -1};
    // Close-on-exec keeps the original descriptors out of the child. If it inherited the write end
    // of its own input, it would never see that input end.
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0
        || ::pipe2(err.data(), O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made here do not carry close-on-exec, so the child keeps just these as its
    // standard streams.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> variables;
    for (const QString &variable : toolEnvironment().toStringList())
        variables.push_back(variable.toLocal8Bit());
    const std::vector<char *> argv = spawnPointers(words);
    const std::vector<char *> environment = spawnPointers(variables);
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than -1, so only 0 means the child started.
    result.started = ::posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends before reading: while it held a write end itself, the
    // outputs would never reach their end and exchange() would not return.
    closeEnd(in[0]);
    closeEnd(out[1]);
    closeEnd(err[1]);
    if (result.started) {
        exchange(in[1], out[0], err[0], input, result);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child that exits with 3 gives true and 3; one killed by a signal gives false and -1.
        result.exitedNormally = WIFEXITED(status);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    closeEnd(in[1]);
    closeEnd(out[0]);
    closeEnd(err[0]);
    return result;
}

} // namespace TestTool
