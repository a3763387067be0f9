#include "ui/core/DialogBoxWidgetPresenter.h"

#include "controls/Artwork.h"
#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "ui/core/DialogBox.h"

#include <QLabel>

DialogBoxWidgetPresenter::DialogBoxWidgetPresenter()
{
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
        Dispatch::onMain([request, terminating = terminating_] {
            if (mayShow(request, *terminating)) present(request);
        });
        return 0;
    }
    return present(request);
}

long DialogBoxWidgetPresenter::present(const DialogRequest& request)
{
    DialogBox box(request.title, request.info);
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
    return box.runModal();
}
