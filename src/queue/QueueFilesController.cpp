/*
 * Turns a row number into its row, then hands checkbox changes to a FilepartRequests made over the
 * held QueueController. Key presses on the list go to the delegate, if one is set. A click comes
 * in as a number, becomes a row, then a request.
 */
#include "queue/QueueFilesController.h"

#include "queue/FilepartRequests.h"
#include "queue/QueueController.h"

QueueController* QueueFilesController::queueController() const
{
    return queueController_;
}

void QueueFilesController::setQueueController(QueueController* controller)
{
    queueController_ = controller;
}

QueuePtr QueueFilesController::getObjectForFidnr(qint64 fidnr) const
{
    // Null rows are skipped, and the search walks the rows in order.
    for (const QueuePtr& item : queuefilesArray_) {
        if (item && item->qidnr() == fidnr) return item;
    }
    return nullptr;
}

void QueueFilesController::checkboxClickedOnFidNr(qint64 fidnr)
{
    updateStatusForFilepartWithFidNr(fidnr);
}

void QueueFilesController::updateStatusForFilepartWithFidNr(qint64 fidnr)
{
    // An unknown number yields null, which is passed on as it is.
    updateStatusForFilepart(getObjectForFidnr(fidnr));
}

void QueueFilesController::updateStatusForFilepart(const QueuePtr& filepart)
{
    FilepartRequests(queueController_).clicked(filepart);
}

void QueueFilesController::setCheckboxes(const QList<QueuePtr>& parts, qint64 checkbox,
                                         std::optional<bool> execute)
{
    // One FilepartRequests serves every part here, whereas a single click makes its own.
    FilepartRequests requests(queueController_);
    for (const QueuePtr& part : parts)
        requests.set(part, checkbox, execute);
}

void QueueFilesController::enterKeyPressedOnIndexSet(const QList<int>& /*rows*/)
{
    if (delegate_) delegate_->enterKeyPressedInFiles();
}

void QueueFilesController::cmdDKeyPressedOnIndexSet(const QList<int>& /*rows*/)
{
    if (delegate_) delegate_->cmdDKeyPressedInFiles();
}
