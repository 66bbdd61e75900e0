#pragma once

#include <QString>

/*
    The one lookup of every localized text: the framework's strings table
    "zepcore" first, then the application's default table. A key found in
    neither comes back as itself, so a missing text shows its key; a null
    key gives a null text and an empty key an empty text.

    A table is a folder of XML property lists of key -> text, one file per
    class family, compiled into the resources (":/core/strings/",
    ":/app/strings/"), read once on first use. Thread-safe.
*/
QString ZEPLocalizedString(const QString &key);

// The tables' resource folders, for tests and tools that check them.
QString ZEPFrameworkStringsTablePath();
QString ZEPApplicationStringsTablePath();
