#pragma once

#include "core/DialogBoxes.h"

#include <QList>
#include <QMutex>

#include <functional>

// Answers the program's questions from a script, in order, and records every
// question asked. Registers itself for its lifetime.
class ScriptedDialogAnswerer : public DialogPresenter
{
public:
    ScriptedDialogAnswerer();
    ~ScriptedDialogAnswerer() override;

    // Response codes to give, in order: 1000, 1001, 1002 or 0. When the script
    // runs out, `fallback` is given.
    void script(const QList<long>& codes) { codes_ = codes; }
    void setFallback(long code) { fallback_ = code; }
    // Runs while each question is open, before it is answered: the time the
    // user takes to answer. A modal window turns the program's event loop
    // meanwhile, so `whileOpen` may wait there (spinning the loop) for what
    // happens behind the question.
    void setWhileOpen(std::function<void(const DialogRequest&)> whileOpen);

    long runModal(const DialogRequest& request) override;

    QList<DialogRequest> asked() const;
    QStringList askedTitles() const;
    // For each question, whether it was asked on the main thread.
    QList<bool> askedOnMainThread() const;

private:
    mutable QMutex mutex_;
    QList<long> codes_;
    long fallback_ = 0;
    std::function<void(const DialogRequest&)> whileOpen_;
    QList<DialogRequest> asked_;
    QList<bool> onMain_;
    DialogPresenter* previous_;
};
