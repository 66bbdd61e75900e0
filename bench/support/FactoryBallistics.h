#pragma once

#include "foundation/archives/ZEPPropertyList.h"
#include "meters/settings/Ballistic.h"

#include <QString>
#include <QVariant>

#include <memory>

// The factory ballistic of that identifier, as the application's list holds it.
inline std::shared_ptr<Ballistic> factoryBallistic(const QString &identifier)
{
    auto ballistic = Ballistic::ballistic();
    for (const QVariant &entry : ZEPPropertyList::readFile(QStringLiteral(":/app/ballistics")).toList())
        if (entry.toMap().value(QStringLiteral("identifier")) == identifier)
            ballistic->setProperties(entry.toMap());
    return ballistic;
}
