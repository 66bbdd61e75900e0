#pragma once

#include "foundation/system/ZEPError.h"
#include "ui/application/ZEPAlertExtension.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

/*
    What the user answers to the alerts as they are shown (the
    application's own modal alert, ZEPAlertExtension::presentError): the
    button named by `answer` for each, noting its text and icon. An empty
    answer leaves the alert open (the user has not answered it yet); an
    alert that shows again once those above it close is noted again.

        AlertAnswers answers([](const QString &text) { return QStringLiteral("OK"); });

    The answer runs inside the alert's modal loop. Main thread.
*/
class AlertAnswers
{
public:
    struct Alert
    {
        QString text;
        QMessageBox::Icon icon;
    };

    explicit AlertAnswers(std::function<QString(const QString &text)> answer) : answer_(std::move(answer))
    {
        ZEPError::setPresenter(&ZEPAlertExtension::presentError);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answerTheActiveAlert(); });
        poll_.start(5);
    }
    ~AlertAnswers() { ZEPError::setPresenter(nullptr); }
    AlertAnswers(const AlertAnswers &) = delete;
    AlertAnswers &operator=(const AlertAnswers &) = delete;

    const std::vector<Alert> &alerts() const { return alerts_; }

private:
    void answerTheActiveAlert()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == noted_)
            return;
        noted_ = box;
        alerts_.push_back({box->text(), box->icon()});
        const QString button = answer_(box->text());
        for (QAbstractButton *each : box->buttons())
            if (!button.isEmpty() && each->text() == button)
                each->click();
    }

    std::function<QString(const QString &)> answer_;
    QTimer poll_;
    QPointer<QMessageBox> noted_;
    std::vector<Alert> alerts_;
};
