/*
 * Handles one quit request: it runs two yes/no checks in turn, and only when both let quitting go
 * on does it announce termination and run the saving and closing callbacks in a fixed order. A
 * refusal runs the refuse callback and re-arms the sequence. The two checks are static, so they
 * read no state of the sequence. The order of the steps is set here; what each step does is left
 * to the callbacks.
 */
#include "engine/QuitSequence.h"

#include "core/DialogBoxes.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/model/QCodeClass.h"

void QuitSequence::applicationShouldTerminate()
{
    // A request that arrives while one is being handled returns at once. The flag is cleared again
    // only on a refusal, so after a No the next request is handled anew.
    if (appIsTerminating_)
        return;
    appIsTerminating_ = true;

    // A missing callback counts as an empty queue or as zero Watchdog entries, so that check lets
    // quitting go on. The Watchdog note is asked only after the upload check agreed, so a No to
    // the first question shows no second dialog.
    bool goOn = checkForUnfinishedUpQueueObjects(steps_.queueArray ? steps_.queueArray() : QList<QueuePtr>());
    if (goOn)
        goOn = showWatchdogNoteDialog(steps_.watchdogCount ? steps_.watchdogCount() : 0);
    if (!goOn) {
        call(steps_.refuseTermination);
        appIsTerminating_ = false;
        return;
    }

    // Posted before any of the steps, so observers see it before the main window closes; the
    // connections controller, for one, stops opening connections on it.
    NotificationHub::defaultCenter().post(QStringLiteral("ApplicationWillTerminate"), nullptr);
    call(steps_.setTerminateNow);
    call(steps_.closeMainWindowIfVisible);
    call(steps_.saveBottomPanePositionIfExpanded);
    call(steps_.saveStats);
    call(steps_.storeLastUsedMainView);
    call(steps_.showClosingAppWindow);
}

bool QuitSequence::checkForUnfinishedUpQueueObjects(const QList<QueuePtr>& queueArray)
{
    const QList<qint64> building = QCodeClass::upQueueNoSaveStateArray();
    for (const QueuePtr& job : queueArray) {
        // The first upload found at a no-save status decides: one dialog is shown, and its answer
        // is returned as is. Null entries and download jobs are passed over.
        if (job && job->isUploadObject() && building.contains(job->status())) {
            return DialogBoxes::alertBoxYesNo(
                QStringLiteral("Still creating RAR and PAR2 files in upload queue."),
                QStringLiteral("Some objects in your upload queue are not finished creating RAR and PAR2 files. "
                               "They will be deleted when you close the app.\r\rDo you want to delete them?"),
                false);
        }
    }
    return true;
}

bool QuitSequence::showWatchdogNoteDialog(qint64 watchdogCount)
{
    UserDefaults& d = UserDefaults::standard();
    if (!d.boolForKey(QStringLiteral("showDialogWatchogSuggestOpenApp")) || watchdogCount < 1)
        return true;
    const int answer = DialogBoxes::alertBoxYesNoWithNotShowAgain(
        QStringLiteral("Your are about to close Binorama"),
        QStringLiteral("Watchdog will not search for matches when the app is closed.\n\nAre you sure to close "
                       "Binorama?\n"),
        false);
    // Answer 1 is taken as No. Answer 2 is "Don't show again", which also turns the note off for
    // later quits and goes on. Any other answer goes on.
    if (answer == 1)
        return false;
    if (answer == 2)
        d.setBool(false, QStringLiteral("showDialogWatchogSuggestOpenApp"));
    return true;
}
