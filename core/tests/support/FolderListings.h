#pragma once

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

/*
    Counts the listings of one folder as the kernel reports them: reading a
    folder's entries is an access to it (inotify), opening or stat-ing it
    is not, and the reads of one listing, with nothing else happening to
    the folder between them, come as one event. Files inside the folder do
    not count.

        FolderListings listings(folder);
        ...
        EXPECT_EQ(listings.count(), 1);
*/
class FolderListings
{
public:
    explicit FolderListings(const QString &folder) : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ >= 0)
            watch_ = inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_ACCESS | IN_OPEN);
    }
    ~FolderListings()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FolderListings(const FolderListings &) = delete;
    FolderListings &operator=(const FolderListings &) = delete;

    // Whether the folder is watched (a test that sees false fails).
    bool watching() const { return watch_ >= 0; }

    // The listings since the last count (or since made).
    int count()
    {
        int listings = 0;
        alignas(inotify_event) std::array<char, 64 * 1024> buffer;
        for (ssize_t length; (length = ::read(descriptor_, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < length;) {
                inotify_event event;
                std::memcpy(&event, buffer.data() + at, sizeof event);
                if ((event.mask & IN_ACCESS) && (event.mask & IN_ISDIR) && event.len == 0)
                    ++listings;
                at += ssize_t(sizeof event + event.len);
            }
        }
        return listings;
    }

private:
    int descriptor_ = -1;
    int watch_ = -1;
};
