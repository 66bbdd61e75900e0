/*
 * Checks that registries with different base types keep their classes apart: names registered
 * under Shape are found there, and Gadget, registered under itself, is not. The registrations
 * stand at namespace scope, and the test body relies on them having run before it starts.
 */
#include "foundation/system/ZEPClassRegistry.h"

#include <gtest/gtest.h>

namespace {

struct Shape
{
    virtual ~Shape() = default;
    virtual int corners() const = 0;
};
struct ShapeInfo
{
    const char *title = nullptr;
};
struct Triangle : Shape
{
    int corners() const override { return 3; }
};
struct Square : Shape
{
    int corners() const override { return 4; }
};
struct Gadget
{};

} // namespace

ZEP_REGISTER_CLASS_INFO(Shape, ShapeInfo, Triangle, {"three"})
ZEP_REGISTER_CLASS_INFO(Shape, ShapeInfo, Square, {"four"})
ZEP_REGISTER_CLASS(Gadget, Gadget)

TEST(ZEPClassRegistry, CreatesOnlyClassesOfItsOwnBase)
{
    auto &shapes = ZEPClassRegistry<Shape, ShapeInfo>::shared();
    EXPECT_EQ(shapes.create(QStringLiteral("Triangle"))->corners(), 3);
    EXPECT_STREQ(shapes.info(QStringLiteral("Square"))->title, "four");
    // A class registered under another base is unknown here.
    EXPECT_EQ(shapes.create(QStringLiteral("Gadget")), nullptr);
    EXPECT_EQ(shapes.info(QStringLiteral("Gadget")), nullptr);
    EXPECT_TRUE(ZEPClassRegistry<Gadget>::shared().contains(QStringLiteral("Gadget")));
    // Square is expected first although Triangle is registered above it, so the list does not
    // follow the order of the registrations.
    EXPECT_EQ(shapes.classNames(), (QStringList{QStringLiteral("Square"), QStringLiteral("Triangle")}));
}
