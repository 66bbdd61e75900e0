#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/*
    Files that a reader of a path chosen by a user or a document must
    refuse at once: a FIFO (a blocking open waits for a writer that never
    comes), a link to /dev/zero (a whole-file read never ends) and a
    regular file one byte over the reader's limit (sparse, so it costs no
    disk).

    A reader that is broken would hang the test or eat the machine's
    memory, so every read of them runs under a `HostileFiles::Guard`: its
    thread opens the FIFOs' other end once `timeout` has passed (a blocked
    open then returns, and the read meets the end at once), and ends the
    test program with a message when the program's resident memory grows
    by more than `memoryGrowth` (several times that under a sanitizer) or
    the guard is still up long after the timeout. `released()` says whether the FIFOs had to be released: a
    test that sees it fails.
*/
class HostileFiles
{
public:
    // Makes "<stem>.fifo", "<stem>.zero" and "<stem>.large" (limit + 1
    // bytes) in `folder`; `suffix` ends each name (".set", ".plist").
    HostileFiles(const QString &folder, const QString &stem, qint64 limit, const QString &suffix = QString());

    const QString &fifo() const { return fifo_; }
    const QString &zero() const { return zero_; }
    const QString &large() const { return large_; }
    // The three, each with the word its failure names: "fifo", "zero",
    // "large".
    struct Case
    {
        const char *what;
        QString path;
    };
    std::vector<Case> cases() const;
    bool made() const { return made_; }

    class Guard
    {
    public:
        explicit Guard(std::vector<QString> fifos, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                       qint64 memoryGrowth = qint64(768) << 20);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

        bool released() const { return released_.load(); }

    private:
        void watch(std::chrono::milliseconds timeout, qint64 memoryGrowth);

        std::vector<QString> fifos_;
        std::atomic<bool> released_{false};
        std::mutex mutex_;
        std::condition_variable done_;
        bool finished_ = false;
        std::thread thread_;
    };
    // A guard over this set's FIFO.
    std::vector<QString> fifos() const { return {fifo_}; }

private:
    QString fifo_;
    QString zero_;
    QString large_;
    bool made_ = false;
};
