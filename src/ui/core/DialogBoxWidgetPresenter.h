#pragma once

#include "core/DialogBoxes.h"

#include <atomic>
#include <memory>

// Shows the engine's questions in DialogBox windows, on the main thread.
class DialogBoxWidgetPresenter : public DialogPresenter
{
public:
    // Observes "ApplicationWillTerminate": a question that comes after it
    // (a message posted while the closing window saves) is logged and
    // answered 0 without a window. No one may be there to answer it, and
    // the program's end must not wait behind it; the windows open by then
    // close themselves.
    DialogBoxWidgetPresenter();
    ~DialogBoxWidgetPresenter() override;

    // Runs the question modally and returns its response code. A question
    // that arrives on another thread is logged, shown later on the main
    // thread without waiting for it, and answered 0 at once: no window may
    // be made off the main thread, and a worker never waits for the user.
    long runModal(const DialogRequest& request) override;

    // The window's part, main thread only.
    static long present(const DialogRequest& request);

private:
    // Whether the request may still be shown; logs it when not.
    static bool mayShow(const DialogRequest& request, const std::atomic<bool>& terminating);

    std::shared_ptr<std::atomic<bool>> terminating_ = std::make_shared<std::atomic<bool>>(false);
    int observer_ = -1;
};
