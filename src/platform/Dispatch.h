#pragma once

#include <functional>

class QObject;

// Hand-offs between threads. Nothing here ever waits for the main thread.
namespace Dispatch {

// Runs `fn` later on the main thread (the thread of the application object),
// in the order of the calls. The main thread runs such work a few
// milliseconds at a time, between its other events, however much waits.
// Safe to call from any thread, including the main thread itself.
void onMain(std::function<void()> fn);

// Runs `fn` later on the thread of `context`; dropped if `context` is
// destroyed first.
void onThreadOf(QObject* context, std::function<void()> fn);

// Runs `fn` on the global concurrent pool.
void global(std::function<void()> fn);

bool isMainThread();

} // namespace Dispatch
