#include "ui/application/ZEPAlertExtension.h"

#include "support/EventLoopWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Counts the recoveries its alert asks for.
class ZEPTestAlertError : public ZEPError
{
    ZEP_ERROR_CLASS(ZEPTestAlertError, ZEPError)

public:
    bool attemptRecovery(int) const override
    {
        ++recoveries;
        return true;
    }
    static inline int recoveries = 0;
};

// The message box on screen that shows `error`, or null.
QMessageBox *boxShowing(const ZEPErrorRef &error)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->text() == error->localizedDescription() ? box : nullptr;
}

} // namespace

// An alert whose news is out of date closes when it is withdrawn, choosing
// no recovery, and one withdrawn before it is presented never shows.
TEST(ZEPAlertExtension, AWithdrawnAlertClosesWithoutRecoveringAndIsNotShownAgain)
{
    ZEPTestAlertError::recoveries = 0;
    const auto error = ZEPTestAlertError::errorWithCode(1, QStringLiteral("Watching the test"));
    bool shown = false;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        shown = spinMainLoopUntil([&] { return boxShowing(error) != nullptr; });
        error->withdraw();
        closed = spinMainLoopUntil([&] { return boxShowing(error) == nullptr; });
        if (QMessageBox *box = boxShowing(error))
            box->buttons().front()->click(); // the test goes on
    });
    ZEPAlertExtension::presentError(error); // returns once the box is closed
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(ZEPTestAlertError::recoveries, 0);

    // Should it show again, the box is answered so the test goes on.
    bool shownAgain = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QMessageBox *box = boxShowing(error)) {
            shownAgain = true;
            box->buttons().front()->click();
        }
    });
    closer.start(5);
    ZEPAlertExtension::presentError(error);
    EXPECT_FALSE(shownAgain);
}
