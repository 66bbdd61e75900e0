#include "support/MulticastLoopback.h"
#include "support/TestTool.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

bool runIp(const QStringList &arguments)
{
    return TestTool::status(QStringLiteral("/usr/sbin/ip"), arguments) == 0;
}

QString threadNetFile(const char *name)
{
    QFile file(QStringLiteral("/proc/thread-self/net/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

MulticastLoopback::MulticastLoopback()
{
    const int former = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (former < 0)
        return;
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(former);
        return;
    }
    formerNamespace_ = former;
    const bool ready = runIp({"link", "set", "lo", "up", "multicast", "on"})
                       && runIp({"route", "add", "224.0.0.0/4", "dev", "lo"})
                       && runIp({"-6", "route", "add", "ff00::/8", "dev", "lo", "table", "local"});
    if (!ready) {
        ::setns(formerNamespace_, CLONE_NEWNET);
        ::close(formerNamespace_);
        formerNamespace_ = -1;
    }
}

MulticastLoopback::~MulticastLoopback()
{
    if (formerNamespace_ < 0)
        return;
    ::setns(formerNamespace_, CLONE_NEWNET);
    ::close(formerNamespace_);
}

QString MulticastLoopback::joinedGroups()
{
    return threadNetFile("igmp") + threadNetFile("igmp6");
}

QString MulticastLoopback::kernelSpelling(const QString &group)
{
    const QByteArray text = group.toLatin1();
    in_addr v4;
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return QStringLiteral("%1").arg(v4.s_addr, 8, 16, QLatin1Char('0')).toUpper(); // host order, as igmp prints
    in6_addr v6;
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(v6.s6_addr), 16).toHex());
}
