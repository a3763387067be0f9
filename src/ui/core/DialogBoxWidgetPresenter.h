#pragma once

#include "core/DialogBoxes.h"

#include <QKeySequence>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>

// Shows the engine's questions in DialogBox windows, on the main thread.
class DialogBoxWidgetPresenter : public DialogPresenter
{
public:
    // What the platform's quit key (Ctrl+Q) does while a dialog is up. The
    // dialog is modal, so the main window's menu never sees the key; were it
    // lost, a message that arrived just before the user asked to quit (a
    // store that cannot be written) would leave the program running once
    // answered. Pressed in a dialog, the key is kept and the quit asked for
    // as the menu asks for it once every dialog up has been answered, unless
    // a quit is under way already (its own questions are up).
    struct QuitKey
    {
        QList<QKeySequence> keys; // those of the main window's Quit
        std::function<bool()> quitUnderway;
        std::function<void()> requestQuit;
    };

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

    void setQuitKey(QuitKey key) { quit_->key = std::move(key); }

    // The window's part, main thread only; the quit key is not taken.
    static long present(const DialogRequest& request);

private:
    struct QuitState
    {
        QuitKey key;
        int dialogsUp = 0;
        bool asked = false; // the quit key was pressed in a dialog
    };

    static long present(const DialogRequest& request, const std::shared_ptr<QuitState>& quit);
    // Asks to quit once no dialog is up any more.
    static void quitOnceAnswered(const std::shared_ptr<QuitState>& quit);

    // Whether the request may still be shown; logs it when not.
    static bool mayShow(const DialogRequest& request, const std::atomic<bool>& terminating);

    std::shared_ptr<std::atomic<bool>> terminating_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QuitState> quit_ = std::make_shared<QuitState>();
    int observer_ = -1;
};
