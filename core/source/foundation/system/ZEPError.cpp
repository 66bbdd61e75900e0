/*
 * Builds the text of an error from localized strings looked up by class name and code, and
 * delivers it to the user or the log. The constructors settle the failure reason first and then
 * compose the description from it, while notices take their text as given. An alert is queued to
 * the application object's thread, where the installed presenter shows it, or the log takes it
 * when there is none. Withdrawing an error stops an alert still in the queue and closes one whose
 * closer has been set.
 */
#include "foundation/system/ZEPError.h"

#include "foundation/dispatch/ZEPPostedCall.h"
#include "foundation/text/ZEPFormat.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <utility>

namespace {

// Spells the low 32 bits as four characters, high byte first: 0x666D743F gives "fmt?".
QString fourCharacterKeySuffix(qint64 code)
{
    const auto word = static_cast<quint32>(code);
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(static_cast<uchar>((word >> shift) & 0xFF)));
    return text;
}

// Made on first use, so a presenter can be installed even during static initialization. No lock
// guards it: `present` reads it on the main thread, so install it there.
ZEPError::Presenter &installedPresenter()
{
    static ZEPError::Presenter presenter;
    return presenter;
}

// On the main thread: the installed presenter shows the error; without
// one (a program or test without a user interface) the log keeps it.
void present(const ZEPErrorRef &error)
{
    // Checked at delivery, because the error may be withdrawn while its alert waits in the queue.
    if (error->isWithdrawn())
        return; // no longer holds
    if (const ZEPError::Presenter &presenter = installedPresenter())
        presenter(error);
    else
        error->log();
}

} // namespace

ZEPError::ZEPError(const QString &className, qint64 code, const QString &action, const QStringList &recoveryOptions)
    : ZEPError(className, code, action, recoveryOptions, failureReasonForError(className, code))
{
}

ZEPError::ZEPError(const QString &className, qint64 code, const QString &action, const QStringList &recoveryOptions,
                   const QString &failureReason)
    : className_(className),
      domain_(domainForClass(className)),
      code_(code),
      failureReason_(failureReason),
      recoveryOptions_(recoveryOptions)
{
    // The final full stop is added here, so a failure reason should come without one.
    description_ = ZEPStringWithFormat(QStringLiteral("%@ %@ %@."), action,
                                       ZEPLocalizedString(QStringLiteral("ZEPError_conjunction")), failureReason_);
}

ZEPError::ZEPError(Notice, const QString &className, qint64 code, const QStringList &recoveryOptions,
                   const QString &text)
    : className_(className),
      domain_(domainForClass(className)),
      code_(code),
      failureReason_(text),
      description_(text),
      recoveryOptions_(recoveryOptions),
      notice_(true)
{
}

QStringList ZEPError::recoveryOptions()
{
    return {ZEPLocalizedString(QStringLiteral("ZEPError_ok"))};
}

QString ZEPError::domainForClass(const QString &className)
{
    return className + QStringLiteral("Domain");
}

// Drops one full stop per problem and joins them for use as a failure reason: "a." and "b" become
// "• a;\n• b", and the constructor's format ends the sentence.
QString ZEPError::bulletedProblems(const QStringList &problems)
{
    QStringList lines;
    for (QString line : problems) {
        if (line.endsWith(QLatin1Char('.')))
            line.chop(1);
        lines.append(QStringLiteral("\u2022 ") + line);
    }
    return lines.join(QStringLiteral(";\n"));
}

QString ZEPError::failureReasonForError(const QString &className, qint64 code)
{
    const QString decimalKey = ZEPStringWithFormat(QStringLiteral("%@_failureReason_%d"), className, code);
    QString text = ZEPLocalizedString(decimalKey);
    // A look-up that returns its own key counts as not found, so the next form of the key is
    // tried.
    if (text != decimalKey)
        return text;

    const QString fourCharacterKey = className + QStringLiteral("_failureReason_") + fourCharacterKeySuffix(code);
    text = ZEPLocalizedString(fourCharacterKey);
    if (text != fourCharacterKey)
        return text;

    return ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPError_defaultFailureReason")), code);
}

ZEPErrorRef ZEPError::errorWithForeignError(const ZEPForeignError *foreign, const QString &action)
{
    if (!foreign)
        return nullptr;
    if (foreign->domain == ZEPCocoaErrorDomain) {
        // Both ends belong to the file errors: 1023 makes a ZEPFileError, 1024 and negative codes
        // a ZEPCocoaError.
        if (foreign->code >= 0 && foreign->code <= 1023)
            return errorWithCode<ZEPFileError>(foreign->code, action);
        return errorWithCode<ZEPCocoaError>(foreign->code, action);
    }
    if (foreign->domain == ZEPURLErrorDomain)
        return errorWithCode<ZEPURLError>(foreign->code, action);
    if (foreign->domain == ZEPXMLParserErrorDomain)
        return errorWithCode<ZEPXMLParserError>(foreign->code, action);
    // For any other domain only the code survives; the foreign domain's name is not carried over.
    return errorWithCode<ZEPError>(foreign->code, action);
}

void ZEPError::log() const
{
    if (notice_)
        qInfo().noquote() << description_;
    else
        qWarning().noquote() << description_;
}

void ZEPError::alert() const
{
    QCoreApplication *application = QCoreApplication::instance();
    ZEPErrorRef self = weak_from_this().lock();
    // Nothing runs the main thread's queue (no application, or it is
    // ending), or the error is not shared: the log keeps it.
    if (!application || QCoreApplication::closingDown() || !self) {
        log();
        return;
    }
    // Queued even when called on the main thread, so `alert` returns before anything is shown; the
    // captured reference keeps the error alive until then.
    QMetaObject::invokeMethod(application, ZEPPostedCall([self] { present(self); }), Qt::QueuedConnection);
}

void ZEPError::setPresenter(Presenter presenter)
{
    installedPresenter() = std::move(presenter);
}

bool ZEPError::attemptRecovery(int) const
{
    return false;
}

void ZEPError::withdraw() const
{
    withdrawn_ = true;
    // The closer is emptied before it runs, so a repeated or nested `withdraw` does not call it
    // again.
    if (const std::function<void()> close = std::exchange(close_, nullptr))
        close();
}

void ZEPError::setCloser(std::function<void()> close) const
{
    close_ = std::move(close);
}
