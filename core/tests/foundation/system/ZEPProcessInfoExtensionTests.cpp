/*
 * Checks how version numbers are taken from the VERSION_ID entry of os-release text. Fixed samples
 * pin down the parsing first; then the values for the running system are compared with what Python
 * reads there.
 */
#include "foundation/system/ZEPProcessInfoExtension.h"

#include "support/TestTool.h"

#include <gtest/gtest.h>

using namespace ZEPProcessInfoExtension;

TEST(ZEPProcessInfoExtension, VersionNumbersComeFromVersionID)
{
    // Index 0 asks for the major and index 1 for the minor number. Parts are read as numbers, so
    // 22.04 gives 22 and 4, and a part that is absent or no number gives NSNotFound.
    struct Case
    {
        const char *osRelease;
        quint64 major, minor;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", 12, NSNotFound},
        {"NAME=Ubuntu\nVERSION_ID=22.04\n", 22, 4},
        {"VERSION_ID='3.18.4'", 3, 18},
        {"ID=arch\n", NSNotFound, NSNotFound},
        {"VERSION_ID=\"rolling\"", NSNotFound, NSNotFound},
        {"VERSION_ID=.5", NSNotFound, 5},
        {"", NSNotFound, NSNotFound},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(versionNumberFromOSRelease(c.osRelease, 0), c.major) << c.osRelease;
        EXPECT_EQ(versionNumberFromOSRelease(c.osRelease, 1), c.minor) << c.osRelease;
    }
}

TEST(ZEPProcessInfoExtension, ThisSystemAgreesWithPython)
{
    const QList<QByteArray> numbers =
        TestTool::python(QStringLiteral("import platform\n"
                                        "print(platform.freedesktop_os_release().get('VERSION_ID', ''))\n"))
            .trimmed()
            .split('.');
    bool ok = false;
    const quint64 major = numbers.value(0).toULongLong(&ok);
    EXPECT_EQ(operatingSystemMajorVersion(), ok ? major : NSNotFound);
    const quint64 minor = numbers.value(1).toULongLong(&ok);
    EXPECT_EQ(operatingSystemMinorVersion(), ok ? minor : NSNotFound);
}
