#pragma once

#include "foundation/observation/ZEPObservable.h"

#include <QString>
#include <QVariantMap>

#include <memory>

/*
    One named bar of a LevelMeter. Traces name the bar they are drawn in
    by its identifier, so several traces can share a bar. Setters announce
    "identifier" and "name". Main thread.
*/
class LevelMeterBar : public ZEPObservable
{
public:
    struct Key
    {
        static inline const QString identifier = QStringLiteral("identifier");
        static inline const QString name = QStringLiteral("name");
    };

    // A new bar: fresh UUID identifier, the default name.
    LevelMeterBar();
    static std::shared_ptr<LevelMeterBar> bar() { return std::make_shared<LevelMeterBar>(); }

    const QString &identifier() const noexcept { return identifier_; }
    void setIdentifier(const QString &identifier);
    const QString &name() const noexcept { return name_; }
    void setName(const QString &name);

    // {"identifier", "name"}, each when set.
    QVariantMap properties() const;

private:
    QString identifier_;
    QString name_;
};
