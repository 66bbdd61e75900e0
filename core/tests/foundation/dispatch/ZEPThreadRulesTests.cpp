/*
 * Checks that breaking a thread rule ends the program with a message naming the rule, and that
 * kept rules or switched-off checking let it run on. Rules are tried directly and through two
 * observable models, whose setters announce a change and thereby trigger the checks. Helpers run
 * the work on a second thread or inside a render scope.
 */
#include "foundation/dispatch/ZEPThreadRules.h"
#include "foundation/observation/ZEPObservable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// A model of the main thread's, as the application's models are.
class MainThreadModel : public ZEPObservable
{
public:
    // This call is what ties the model to the main thread; without it only the ban on the render
    // thread applies.
    MainThreadModel() { announceOnMainThreadOnly(); }
    void setValue(int value) { setAndAnnounce(value_, value, QStringLiteral("value")); }

private:
    int value_ = 0;
};

class AnyThreadModel : public ZEPObservable
{
public:
    void setValue(int value) { setAndAnnounce(value_, value, QStringLiteral("value")); }

private:
    int value_ = 0;
};

void onAnotherThread(const std::function<void()> &work)
{
    std::thread thread(work);
    // Joining before returning keeps the work and whatever it refers to alive until the thread is
    // done.
    thread.join();
}

void onTheRenderThread(const std::function<void()> &work)
{
    // No real render thread is needed: the scope marks the calling thread as one until it is
    // destroyed.
    const ZEPThreadRules::RenderScope render;
    work();
}

class ZEPThreadRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The death-test style and the checking switch are global, so both are saved here and put
        // back in TearDown for later tests.
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
        wasChecking_ = ZEPThreadRules::isChecking();
        ZEPThreadRules::setChecking(true);
    }
    void TearDown() override
    {
        ZEPThreadRules::setChecking(wasChecking_);
        GTEST_FLAG_SET(death_test_style, style_);
    }

private:
    std::string style_;
    bool wasChecking_ = false;
};

TEST_F(ZEPThreadRulesTest, ABrokenRuleEndsTheProgramNamingIt)
{
    // The statement runs in a child process, so its end does not stop the test; the text is
    // matched against the child's error output.
    EXPECT_DEATH(onAnotherThread([] { ZEPThreadRules::expectMainThread(); }), "is main thread only");
    EXPECT_DEATH(onTheRenderThread([] { ZEPThreadRules::expectNotRenderThread(); }), "never run on the render thread");
    EXPECT_DEATH(onAnotherThread([] { MainThreadModel().setValue(1); }), "is main thread only");
    EXPECT_DEATH(onTheRenderThread([] { AnyThreadModel().setValue(1); }), "never run on the render thread");
}

TEST_F(ZEPThreadRulesTest, KeptRulesAndUncheckedProgramsRunOn)
{
    ZEPThreadRules::expectMainThread();
    ZEPThreadRules::expectNotRenderThread();
    MainThreadModel().setValue(1);
    onAnotherThread([] {
        ZEPThreadRules::expectNotRenderThread();
        AnyThreadModel().setValue(1);
        EXPECT_FALSE(ZEPThreadRules::isRenderThread());
    });
    onTheRenderThread([] { EXPECT_TRUE(ZEPThreadRules::isRenderThread()); });
    // The mark must be gone once the scope has ended, or later checks on this thread would fail.
    EXPECT_FALSE(ZEPThreadRules::isRenderThread());

    // The two calls below are the ones that end the program in the test above; with checking off
    // they must simply return.
    ZEPThreadRules::setChecking(false);
    onAnotherThread([] { MainThreadModel().setValue(1); });
    onTheRenderThread([] { AnyThreadModel().setValue(1); });
}

} // namespace
