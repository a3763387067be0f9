#pragma once

#include <QtGlobal>

#include <functional>

// Runs work on every index of a range on several threads at once, the
// calling thread among them, and returns once all of it is done: for work
// that mostly waits for the disk (files read back whole), where one file at
// a time would leave the disk idle between them. Each index is run once;
// which thread runs it is not fixed.
class ParallelFor
{
public:
    // `each(i)` for i in [0, count), on at most `threads` threads.
    static void run(qsizetype count, int threads, const std::function<void(qsizetype)>& each);
};
