/*
 * Presents dialog requests as modal DialogBox windows and keeps a quit key pressed inside them for
 * later. A shared terminating flag, set by the ApplicationWillTerminate observer, makes later
 * requests log and answer 0. Requests from other threads are queued to the main thread and
 * answered 0 at once. Each presentation counts itself in a shared QuitState, and once the last
 * open dialog is answered, a quit asked for meanwhile is requested from the event loop.
 */
#include "ui/core/DialogBoxWidgetPresenter.h"

#include "controls/Artwork.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "ui/core/DialogBox.h"

#include <QLabel>
#include <QShortcut>

DialogBoxWidgetPresenter::DialogBoxWidgetPresenter()
{
    // The lambda holds its own reference to the flag rather than to this object, and the
    // destructor removes it again.
    observer_ = NotificationHub::defaultCenter().addObserver(
        QStringLiteral("ApplicationWillTerminate"), nullptr,
        [terminating = terminating_](const Notification&) { terminating->store(true); });
}

DialogBoxWidgetPresenter::~DialogBoxWidgetPresenter()
{
    NotificationHub::defaultCenter().removeObserver(observer_);
}

bool DialogBoxWidgetPresenter::mayShow(const DialogRequest& request, const std::atomic<bool>& terminating)
{
    if (!terminating.load()) return true;
    BLOG(1, "%@: %@", request.title, request.info);
    return false;
}

long DialogBoxWidgetPresenter::runModal(const DialogRequest& request)
{
    if (!mayShow(request, *terminating_)) return 0;
    if (!Dispatch::isMainThread()) {
        BLOG(4, "Dialog requested off the main thread, shown without an answer: %@", request.title);
        // The copies of request and of both shared states keep the later dialog valid after this
        // call returns. Its answer is dropped, and the flag is checked again because termination
        // may have begun meanwhile.
        Dispatch::onMain([request, terminating = terminating_, quit = quit_] {
            if (mayShow(request, *terminating)) present(request, quit);
        });
        return 0;
    }
    return present(request, quit_);
}

long DialogBoxWidgetPresenter::present(const DialogRequest& request)
{
    // A fresh QuitState has no keys, so no shortcut reacts and no quit is ever asked.
    return present(request, std::make_shared<QuitState>());
}

long DialogBoxWidgetPresenter::present(const DialogRequest& request, const std::shared_ptr<QuitState>& quit)
{
    BLOG(2, "Dialog shown: %@", request.title);
    DialogBox box(request.title, request.info);
    // Whichever window has the focus: a dialog below this one is held off by
    // it, so the key reaches the one on top.
    QShortcut quitKey(&box);
    quitKey.setKeys(quit->key.keys);
    quitKey.setContext(Qt::ApplicationShortcut);
    QObject::connect(&quitKey, &QShortcut::activated, &box, [&box, quit] {
        // While a quit is already under way its own questions are up, so the key is ignored.
        if (quit->key.quitUnderway && quit->key.quitUnderway()) return;
        if (!quit->asked) BLOG(2, "Quit asked while a dialog is up: the program quits once it is answered.");
        quit->asked = true;
        box.raise();
        box.activateWindow();
    });
    box.setSelfClosing(request.selfClosing);
    for (const DialogRequest::Button& b : request.buttons) {
        if (b.isLink)
            box.addInfoButtonWithUrl(QUrl(request.link), b.title);
        else
            box.addButtonWithTitle(b.title);
    }
    box.activeButton(request.activeButton);
    if (!request.imageName.isEmpty()) {
        if (Artwork::contains(request.imageName))
            box.image(Artwork::pixmap(request.imageName, box.imageView()->size()));
        else
            BLOG(4, "No image named %@", request.imageName);
    }
    // Counts nested modal loops. With dialog A up (1) and B opened from it (2), pressing quit and
    // answering B leaves 1, so nothing happens; answering A leaves 0 and the quit is scheduled.
    ++quit->dialogsUp;
    const long code = box.runModal();
    --quit->dialogsUp;
    // From the event loop, after the caller has taken the answer.
    if (quit->asked && quit->dialogsUp == 0) Dispatch::onMain([quit] { quitOnceAnswered(quit); });
    return code;
}

void DialogBoxWidgetPresenter::quitOnceAnswered(const std::shared_ptr<QuitState>& quit)
{
    // Another dialog may have come up meanwhile: it is answered first.
    if (!quit->asked || quit->dialogsUp > 0) return;
    // Cleared before the request, so one key press yields one quit request.
    quit->asked = false;
    if (quit->key.requestQuit) quit->key.requestQuit();
}
