#pragma once

#include "foundation/text/ZEPLocalizedString.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ZEPError;

// Errors are immutable (but for the withdrawal of their alert) and shared;
// every reporting operation takes an optional `ZEPErrorRef *error` as its
// last argument.
using ZEPErrorRef = std::shared_ptr<const ZEPError>;

// An error of a lower layer (a platform or library call) that a reporting
// operation wraps with `ZEPError::errorWithForeignError`. The domain picks
// the error class; the code is passed on unchanged.
struct ZEPForeignError
{
    QString domain;
    qint64 code = 0;
};

// Domains of foreign errors: file-system and general failures (codes 0 to
// 1023 are the file-system ones), URL loading, the XML reader.
inline const QString ZEPCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString ZEPURLErrorDomain = QStringLiteral("NSURLErrorDomain");
inline const QString ZEPXMLParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

/*
    The one way every failure is reported: a code, and a localized sentence
    "<action> <conjunction> <reason>." built from the strings tables.

    Each reporting class has one error class named after it with "Error"
    appended, declared with ZEP_DECLARE_ERROR; the class name alone chooses
    the domain ("<Class>Domain") and the failure-reason keys
    ("<Class>_failureReason_<code>", then the code as a four-character code).

        if (capacity == 0)
            return ZEPBufferListError::report(error, ZEPBufferListError::NoSamples, "ZEPBufferList_action_create");

    `report` looks the action text up only when the caller asked for the
    error, so a failing call without an error argument allocates nothing
    (render-thread callers pass none).

    Errors may be made and read on any thread.
*/
class ZEPError : public std::enable_shared_from_this<ZEPError>
{
public:
    ZEPError(const QString &className, qint64 code, const QString &action, const QStringList &recoveryOptions);
    // With a failure reason made by the caller: a table text filled in with
    // the failure's particulars (a name read from a document, say).
    ZEPError(const QString &className, qint64 code, const QString &action, const QStringList &recoveryOptions,
             const QString &failureReason);
    // A notice: news for the user, not a failure (a device that came back,
    // say). Its description is `text` alone; it is shown as information.
    struct Notice
    {};
    ZEPError(Notice, const QString &className, qint64 code, const QStringList &recoveryOptions, const QString &text);
    virtual ~ZEPError() = default;

    ZEPError(const ZEPError &) = delete;
    ZEPError &operator=(const ZEPError &) = delete;

    // Class operations; each error class has its own through the macro.
    static QString staticClassName() { return QStringLiteral("ZEPError"); }
    static QStringList recoveryOptions();
    static QString domainForClass(const QString &className);
    static QString failureReasonForError(const QString &className, qint64 code);
    // Problems of several items as one sentence of bulleted lines, each
    // without its own full stop: "• a;\n• b".
    static QString bulletedProblems(const QStringList &problems);

    // A new error of class E (ZEPError itself by default).
    template <class E = ZEPError>
    static std::shared_ptr<const E> errorWithCode(qint64 code, const QString &action)
    {
        return std::make_shared<const E>(E::staticClassName(), code, action, E::recoveryOptions());
    }

    // A new error of class E whose failure reason is given, not looked up.
    template <class E = ZEPError>
    static std::shared_ptr<const E> errorWithReason(qint64 code, const QString &action, const QString &failureReason)
    {
        return std::make_shared<const E>(E::staticClassName(), code, action, E::recoveryOptions(), failureReason);
    }

    // A new notice of class E whose description is `text`.
    template <class E = ZEPError>
    static std::shared_ptr<const E> noticeWithText(qint64 code, const QString &text)
    {
        return std::make_shared<const E>(Notice{}, E::staticClassName(), code, E::recoveryOptions(), text);
    }

    // Wraps a lower layer's error: the class follows the foreign domain
    // (file-system codes 0-1023 of the Cocoa domain give ZEPFileError, its
    // other codes ZEPCocoaError, URL loading ZEPURLError, the XML reader
    // ZEPXMLParserError, anything else ZEPError). Null for a null error.
    static ZEPErrorRef errorWithForeignError(const ZEPForeignError *foreign, const QString &action);

    // Stores a new error of class E through the optional out-argument and
    // returns false, so a failing operation can `return report(...)`.
    template <class E = ZEPError>
    static bool reportError(ZEPErrorRef *error, qint64 code, const char *actionKey);
    template <class E = ZEPError>
    static bool reportErrorWithAction(ZEPErrorRef *error, qint64 code, const QString &action)
    {
        if (error)
            *error = errorWithCode<E>(code, action);
        return false;
    }

    const QString &className() const noexcept { return className_; }
    const QString &domain() const noexcept { return domain_; }
    qint64 code() const noexcept { return code_; }
    const QString &localizedDescription() const noexcept { return description_; }
    const QString &localizedFailureReason() const noexcept { return failureReason_; }
    const QStringList &localizedRecoveryOptions() const noexcept { return recoveryOptions_; }
    QString description() const { return description_; }
    // Whether this is a notice (news), not a failure.
    bool isNotice() const noexcept { return notice_; }

    // True when this error is of class E or a subclass of it.
    template <class E>
    bool isKindOf() const noexcept
    {
        return dynamic_cast<const E *>(this) != nullptr;
    }

    // Writes the description as one line to the log (a warning; a notice
    // as information).
    void log() const;

    // Asks the running application to present the error on the main
    // thread and returns at once. Without a presenter (or without an
    // application) the error is logged instead.
    void alert() const;

    // What presents alerted errors on the main thread; the user interface
    // installs its alert (ZEPApplication does), tests install their own to
    // see the alerts without a modal loop, and null leaves alerts to the
    // log.
    using Presenter = std::function<void(const ZEPErrorRef &error)>;
    static void setPresenter(Presenter presenter);

    // Performs the chosen recovery option; the default options recover
    // nothing. Called on the main thread by the presenter.
    virtual bool attemptRecovery(int optionIndex) const;

    // Takes the alert back once what it tells no longer holds (a device
    // that was gone is back): an alert not presented yet is not, and the
    // one on screen closes, recovering nothing. Main thread.
    void withdraw() const;
    bool isWithdrawn() const noexcept { return withdrawn_; }
    // The presenter's, while it shows the alert: what closes it when it is
    // withdrawn (null once it is closed). Main thread.
    void setCloser(std::function<void()> close) const;

private:
    QString className_;
    QString domain_;
    qint64 code_;
    QString failureReason_;
    QString description_;
    QStringList recoveryOptions_;
    bool notice_ = false;
    // Withdrawal is the one state an error has after it is made; it
    // belongs to the main thread, as its alert does.
    mutable bool withdrawn_ = false;
    mutable std::function<void()> close_;
};

template <class E>
bool ZEPError::reportError(ZEPErrorRef *error, qint64 code, const char *actionKey)
{
    if (error)
        *error = errorWithCode<E>(code, ZEPLocalizedString(QString::fromLatin1(actionKey)));
    return false;
}

// The members every error class declares; use inside a class derived from
// ZEPError (or another error class) that needs its own recovery options,
// and ZEP_DECLARE_ERROR for the usual empty subclass.
#define ZEP_ERROR_CLASS(Name, Base)                                                                                    \
public:                                                                                                                \
    using Base::Base;                                                                                                  \
    static QString staticClassName()                                                                                   \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }                                                                                                                  \
    static std::shared_ptr<const Name> errorWithCode(qint64 code, const QString &action)                               \
    {                                                                                                                  \
        return ZEPError::errorWithCode<Name>(code, action);                                                            \
    }                                                                                                                  \
    static bool report(ZEPErrorRef *error, qint64 code, const char *actionKey)                                         \
    {                                                                                                                  \
        return ZEPError::reportError<Name>(error, code, actionKey);                                                    \
    }                                                                                                                  \
    static bool reportWithAction(ZEPErrorRef *error, qint64 code, const QString &action)                               \
    {                                                                                                                  \
        return ZEPError::reportErrorWithAction<Name>(error, code, action);                                             \
    }

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names the class declared, which cannot be parenthesised
#define ZEP_DECLARE_ERROR(Name)                                                                                        \
    class Name : public ZEPError                                                                                       \
    {                                                                                                                  \
        ZEP_ERROR_CLASS(Name, ZEPError)                                                                                \
    };
// NOLINTEND(bugprone-macro-parentheses)

// An error class with failure codes of its own, named by the enum `Code`
// (the strings tables key the failure reasons by the codes' values).
#define ZEP_DECLARE_ERROR_WITH_CODES(Name, ...)                                                                        \
    class Name : public ZEPError                                                                                       \
    {                                                                                                                  \
        ZEP_ERROR_CLASS(Name, ZEPError)                                                                                \
                                                                                                                       \
    public:                                                                                                            \
        enum Code : qint64                                                                                             \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        };                                                                                                             \
    };

// The framework's general error classes; each reporting class declares its
// own beside itself.
ZEP_DECLARE_ERROR(ZEPCocoaError)
ZEP_DECLARE_ERROR(ZEPURLError)
ZEP_DECLARE_ERROR(ZEPSecurityError)
ZEP_DECLARE_ERROR(ZEPHTTPError)
// File-system failures: an errno value, or one of the general file codes.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPFileError, NoSuchFileError = 4, ReadUnknownError = 256, WriteUnknownError = 512,
                             WriteNoPermissionError = 513, WriteInvalidFileNameError = 514, WriteFileExistsError = 516,
                             WriteOutOfSpaceError = 640, WriteVolumeReadOnlyError = 642)
ZEP_DECLARE_ERROR(ZEPXMLParserError)
