#pragma once

#include <QTemporaryDir>

/*
    A private home folder for a test program: HOME and the XDG
    configuration, data and cache folders point into a temporary folder
    for as long as this object lives, so no test touches the user's files.
    Made first thing in a test program's main.
*/
class PrivateHome
{
public:
    PrivateHome();

private:
    QTemporaryDir home_;
};
