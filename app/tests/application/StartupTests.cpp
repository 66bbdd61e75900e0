#include "foundation/text/ZEPLocalizedString.h"

#include <gtest/gtest.h>

// The program's resources and the framework's reach the lookup together.
TEST(Startup, ApplicationAndFrameworkTablesAreBothSearched)
{
    EXPECT_EQ(ZEPLocalizedString(QStringLiteral("Mirovan_name")), QStringLiteral("Mirovan"));
    EXPECT_EQ(ZEPLocalizedString(QStringLiteral("ZEPError_ok")), QStringLiteral("OK"));
}
