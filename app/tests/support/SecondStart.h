#pragma once

#include "application/SingleInstance.h"

#include <QStringList>

#include <chrono>
#include <future>

/*
    A second start of the program, on a thread of its own: it hands its
    documents over and waits for the running copy's answer, which the
    running copy (on the test's main thread) can then give. The result is
    true when the documents were handed over and the second start did not
    listen itself.
*/
inline std::future<bool> secondStart(QStringList documents)
{
    return std::async(std::launch::async, [documents = std::move(documents)] {
        SingleInstance second;
        return second.handOverOrListen(documents) && !second.isListening();
    });
}

inline bool hasEnded(const std::future<bool> &start)
{
    return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
