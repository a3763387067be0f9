/*
 * Takes the registered dialog presenter's place for its lifetime and answers each runModal() with
 * the next scripted code. Each request is recorded along with whether it came on the main thread,
 * and the mutex lets questions arrive from worker threads while the test reads the records.
 */
#include "support/ScriptedDialogAnswerer.h"

#include "platform/Dispatch.h"

// The replaced presenter is kept for the destructor to restore, so nested answerers restore
// correctly only when destroyed in reverse order.
ScriptedDialogAnswerer::ScriptedDialogAnswerer() : previous_(DialogBoxes::presenter())
{
    DialogBoxes::setPresenter(this);
}

ScriptedDialogAnswerer::~ScriptedDialogAnswerer()
{
    DialogBoxes::setPresenter(previous_);
}

void ScriptedDialogAnswerer::setWhileOpen(std::function<void(const DialogRequest&)> whileOpen)
{
    QMutexLocker locker(&mutex_);
    whileOpen_ = std::move(whileOpen);
}

long ScriptedDialogAnswerer::runModal(const DialogRequest& request)
{
    long code = 0;
    std::function<void(const DialogRequest&)> whileOpen;
    {
        QMutexLocker locker(&mutex_);
        asked_.append(request);
        onMain_.append(Dispatch::isMainThread());
        // Once the script is used up, fallback_ is given, which is 0 unless set.
        code = codes_.isEmpty() ? fallback_ : codes_.takeFirst();
        whileOpen = whileOpen_;
    }
    // Not under the lock: what runs meanwhile may ask questions too.
    if (whileOpen) whileOpen(request);
    return code;
}

QList<DialogRequest> ScriptedDialogAnswerer::asked() const
{
    QMutexLocker locker(&mutex_);
    return asked_;
}

QStringList ScriptedDialogAnswerer::askedTitles() const
{
    QMutexLocker locker(&mutex_);
    QStringList titles;
    for (const DialogRequest& r : asked_)
        titles.append(r.title);
    return titles;
}

QList<bool> ScriptedDialogAnswerer::askedOnMainThread() const
{
    QMutexLocker locker(&mutex_);
    return onMain_;
}
