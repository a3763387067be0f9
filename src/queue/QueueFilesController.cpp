#include "queue/QueueFilesController.h"

#include "core/DialogBoxes.h"
#include "platform/StringFormat.h"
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
    updateStatusForFilepart(getObjectForFidnr(fidnr));
}

QString QueueFilesController::handOver(const QueuePtr& filepart)
{
    const QueuePtr root = filepart->queue();
    if ((root && root->isUploadObject()) || !queueController_) return QString();
    return queueController_->dpFilepartObjectCheckBoxClicked(filepart);
}

void QueueFilesController::updateStatusForFilepart(const QueuePtr& filepart)
{
    if (!filepart) return;
    const QString why = handOver(filepart);
    if (why.isEmpty()) return;
    // The click turned it; it was the other way.
    filepart->setCheckbox(filepart->checkbox() == 1 ? 0 : 1);
    tellNotFetched({why});
}

void QueueFilesController::setCheckboxes(const QList<QueuePtr>& parts, qint64 checkbox,
                                         std::optional<bool> execute)
{
    QStringList reasons;
    for (const QueuePtr& part : parts) {
        if (!part) continue;
        const qint64 before = part->checkbox();
        const bool executeBefore = part->execute();
        if (checkbox == 1 && execute) part->setExecute(*execute);
        part->setCheckbox(checkbox);
        const QString why = handOver(part);
        if (why.isEmpty()) continue;
        part->setCheckbox(before);
        part->setExecute(executeBefore);
        reasons << why;
    }
    tellNotFetched(reasons);
}

void QueueFilesController::tellNotFetched(const QStringList& reasons)
{
    if (reasons.isEmpty()) return;
    const QString title = reasons.size() == 1
                              ? QStringLiteral("The file cannot be downloaded again.")
                              : sformat(u"%ld files cannot be downloaded again.", long(reasons.size()));
    DialogBoxes::alertBoxDefault(title, reasons.join(u'\n'));
}

void QueueFilesController::enterKeyPressedOnIndexSet(const QList<int>& /*rows*/)
{
    if (delegate_) delegate_->enterKeyPressedInFiles();
}

void QueueFilesController::cmdDKeyPressedOnIndexSet(const QList<int>& /*rows*/)
{
    if (delegate_) delegate_->cmdDKeyPressedInFiles();
}
