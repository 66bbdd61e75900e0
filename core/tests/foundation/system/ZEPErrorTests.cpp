/*
 * Exercises the life of an error object: how its domain and texts are built, how errors from
 * foreign domains are mapped to classes, and how an alert is delivered or taken back. Alerts are
 * queued, so the tests post one and then flush the main thread's queue by hand before looking at
 * the result. The presenter is shared by the whole process; tests that set one clear it before
 * they end.
 */
#include "foundation/system/ZEPError.h"
#include "support/WarningLog.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {
ZEP_DECLARE_ERROR(ZEPTestReporterError)
ZEP_DECLARE_ERROR(ZEPTestBufferError)

} // namespace

TEST(ZEPError, DomainAndDescriptionComeFromTheClassName)
{
    const auto error = ZEPTestReporterError::errorWithCode(1, QStringLiteral("Creating the list"));
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPTestReporterErrorDomain"));
    EXPECT_EQ(error->code(), 1);
    // no reason in the tables: the default reason carries the code
    EXPECT_EQ(error->localizedFailureReason(), QStringLiteral("an unexpected error occurred (code 1)"));
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Creating the list failed because an unexpected error occurred (code 1)."));
    EXPECT_EQ(error->localizedRecoveryOptions(), QStringList{QStringLiteral("OK")});
}

TEST(ZEPError, EmptyActionStartsTheDescriptionWithABlank)
{
    const auto error = ZEPTestReporterError::errorWithCode(3, QString());
    // The description is the action followed by " failed because", and nothing trims it, so an
    // empty action leaves the joining blank in front.
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral(" failed because")));
}

// Two keys are tried in order, then the default reason. The second code is made of four printable
// bytes, so it can form a four-character key too, yet the default reason still prints it in
// decimal: 0x77686174 is 2003329396.
TEST(ZEPError, DecimalReasonKeyComesBeforeTheFourCharacterKey)
{
    // "ZEPCocoaError_failureReason_3840" exists in the framework table.
    EXPECT_EQ(ZEPError::failureReasonForError(QStringLiteral("ZEPCocoaError"), 3840),
              QStringLiteral("the data is not a valid property list"));
    // An unknown class falls through both keys to the default reason.
    EXPECT_EQ(ZEPError::failureReasonForError(QStringLiteral("ZEPNobodyError"), 0x77686174),
              QStringLiteral("an unexpected error occurred (code 2003329396)"));
}

TEST(ZEPError, ForeignErrorsAreWrappedByDomain)
{
    struct Case
    {
        // The Cocoa domain is split by code: 4 and 1023 become ZEPFileError, while 3072 and -1
        // stay ZEPCocoaError. A domain that is not recognised falls back to the base class.
        ZEPForeignError foreign;
        const char *expectedClass;
    } cases[] = {
        {{ZEPCocoaErrorDomain, 4}, "ZEPFileError"},         {{ZEPCocoaErrorDomain, 1023}, "ZEPFileError"},
        {{ZEPCocoaErrorDomain, 3072}, "ZEPCocoaError"},     {{ZEPCocoaErrorDomain, -1}, "ZEPCocoaError"},
        {{ZEPURLErrorDomain, -1001}, "ZEPURLError"},        {{ZEPXMLParserErrorDomain, 4}, "ZEPXMLParserError"},
        {{QStringLiteral("SomethingElse"), 9}, "ZEPError"},
    };
    for (const auto &c : cases) {
        const ZEPErrorRef error = ZEPError::errorWithForeignError(&c.foreign, QStringLiteral("Moving"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className(), QString::fromLatin1(c.expectedClass));
        // The domain is rebuilt from the chosen class, not copied from the foreign error:
        // SomethingElse with code 9 comes out as ZEPErrorDomain, still with code 9.
        EXPECT_EQ(error->domain(), QString::fromLatin1(c.expectedClass) + QStringLiteral("Domain"));
        EXPECT_EQ(error->code(), c.foreign.code);
    }
    // No foreign error gives a null reference, so there is nothing to read a code or text from.
    EXPECT_FALSE(ZEPError::errorWithForeignError(nullptr, QStringLiteral("Moving")));
    const ZEPErrorRef file = ZEPError::errorWithForeignError(&cases[0].foreign, QString());
    EXPECT_TRUE(file->isKindOf<ZEPFileError>());
    // The class is picked from the Cocoa domain, but ZEPFileError does not count as a kind of
    // ZEPCocoaError, so a check for the latter misses file errors.
    EXPECT_FALSE(file->isKindOf<ZEPCocoaError>());
}

TEST(ZEPError, ReportFillsOnlyAGivenOutArgument)
{
    // The result is false with or without an out argument, so a failing function can return it
    // directly.
    EXPECT_FALSE(ZEPTestBufferError::report(nullptr, 2, "ZEPBufferList_action_create"));
    ZEPErrorRef error;
    EXPECT_FALSE(ZEPTestBufferError::report(&error, 2, "ZEPBufferList_action_create"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPTestBufferErrorDomain"));
}

TEST(ZEPError, AlertGoesToThePresenterOnTheMainThreadElseToTheLog)
{
    const auto error = ZEPTestReporterError::errorWithCode(1, QStringLiteral("Alerting"));
    WarningLog log;
    QList<ZEPErrorRef> presented;
    // The lambda holds a reference to the local list, so the presenter must be cleared before this
    // test returns; a later alert would otherwise append to a destroyed list.
    ZEPError::setPresenter([&](const ZEPErrorRef &shown) { presented.append(shown); });
    error->alert();
    EXPECT_TRUE(presented.isEmpty()) << "presented later, from the main thread's queue";
    // No event loop runs here, so the queued call is delivered by hand; before this the list has
    // to be empty, even though alert() was called on the main thread.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(presented[0], error);

    // Without a presenter (no user interface) the log keeps the error.
    ZEPError::setPresenter(nullptr);
    error->alert();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    EXPECT_EQ(presented.size(), 1);
    EXPECT_TRUE(WarningLog::lines().contains(error->localizedDescription())) << WarningLog::text().toStdString();
}

// An alert whose news is out of date is taken back: one still waiting is
// not presented, and the presenter's closer runs once for one on screen.
TEST(ZEPError, AWithdrawnAlertIsNotPresentedAndTheOneShownCloses)
{
    QList<ZEPErrorRef> presented;
    ZEPError::setPresenter([&](const ZEPErrorRef &shown) { presented.append(shown); });
    const auto waiting = ZEPTestReporterError::errorWithCode(1, QStringLiteral("Alerting"));
    waiting->alert();
    // The withdrawal comes before the queue is flushed, so the posted call is still pending and
    // must find the error withdrawn when it runs.
    waiting->withdraw();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(waiting->isWithdrawn());

    const auto shown = ZEPTestReporterError::errorWithCode(2, QStringLiteral("Alerting"));
    EXPECT_FALSE(shown->isWithdrawn());
    int closes = 0;
    // This error never goes through alert(); setting a closer directly puts it in the state of one
    // on screen. The second withdraw() must not run the closer again, hence a count of 1.
    shown->setCloser([&] { ++closes; });
    shown->withdraw();
    shown->withdraw();
    EXPECT_EQ(closes, 1);
    ZEPError::setPresenter(nullptr);
}

// A notice is news, not a failure: its text is the whole description, with
// no action and no "failed because", and it keeps its class's options.
TEST(ZEPError, ANoticeIsItsTextAlone)
{
    const auto notice = ZEPError::noticeWithText<ZEPTestReporterError>(5, QStringLiteral("“JACK” is back."));
    EXPECT_TRUE(notice->isNotice());
    EXPECT_EQ(notice->localizedDescription(), QStringLiteral("“JACK” is back."));
    EXPECT_EQ(notice->domain(), QStringLiteral("ZEPTestReporterErrorDomain"));
    EXPECT_EQ(notice->code(), 5);
    EXPECT_EQ(notice->localizedRecoveryOptions(), ZEPTestReporterError::recoveryOptions());
    EXPECT_FALSE(ZEPTestReporterError::errorWithCode(1, QStringLiteral("Alerting"))->isNotice());
}

TEST(ZEPLocalizedString, NullEmptyAndMissingKeys)
{
    EXPECT_TRUE(ZEPLocalizedString(QString()).isNull());
    // QStringLiteral("") is empty but not null, unlike QString(), and the lookup keeps that
    // difference. A key without an entry comes back as its own text.
    const QString empty = ZEPLocalizedString(QStringLiteral(""));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(ZEPLocalizedString(QStringLiteral("No_such_key")), QStringLiteral("No_such_key"));
}
