#include "queue/FilepartRequests.h"

#include "core/DialogBoxes.h"
#include "core/Utils.h"
#include "queue/QueueController.h"
#include "queue/files/QueueFileUtils.h"

#include <QFileInfo>
#include <QVariant>

FilepartRequests::FilepartRequests(QueueController* scheduler) : scheduler_(scheduler)
{}

FilepartRequests::~FilepartRequests()
{
    tell();
}

FileRefusal FilepartRequests::handOver(const QueuePtr& part)
{
    const QueuePtr root = part->queue();
    if ((root && root->isUploadObject()) || !scheduler_) return {};
    return scheduler_->askForFilepart(part);
}

bool FilepartRequests::set(const QueuePtr& part, qint64 checkbox, std::optional<bool> execute)
{
    if (!part) return false;
    const qint64 before = part->checkbox();
    const bool executeBefore = part->execute();
    if (checkbox == 1 && execute) part->setExecute(*execute);
    part->setCheckbox(checkbox);
    const FileRefusal why = handOver(part);
    if (why.isEmpty()) return true;
    part->setCheckbox(before);
    part->setExecute(executeBefore);
    refused_ << why;
    return false;
}

bool FilepartRequests::clicked(const QueuePtr& part)
{
    if (!part) return false;
    const FileRefusal why = handOver(part);
    if (why.isEmpty()) return true;
    // The click turned it; it was the other way.
    part->setCheckbox(part->checkbox() == 1 ? 0 : 1);
    refused_ << why;
    return false;
}

void FilepartRequests::open(const QueuePtr& part)
{
    if (part && !openWhereItIs(part)) set(part, 1, true);
}

bool FilepartRequests::openWhereItIs(const QueuePtr& part)
{
    if (!part) return true;
    const QString path =
        QueueFileUtils::writtenFilePath(part, scheduler_ ? scheduler_->fodController() : nullptr);
    if (!path.isEmpty()) {
        // With its part: a text file opens in the message viewer, which
        // shows its poster and answers it.
        const QFileInfo file(path);
        Utils::executeFile(file.absolutePath(), file.fileName(), QVariant::fromValue(part));
        return true;
    }
    const QueuePtr root = part->queue();
    if (!root || root->isUploadObject() || !(part->isDownloaded() || part->isDeselectedWrittenFile()))
        return false;
    // Written, and nowhere now: fetched again where its job can, never
    // taken for what it was.
    FileRefusal why = QueueController::whyNotFetchable(*part);
    if (why.isEmpty()) return false;
    why.notOnTheDisk = true;
    refused_ << why;
    return true;
}

void FilepartRequests::tell()
{
    if (refused_.isEmpty()) return;
    const FileRefusal::Told told = FileRefusal::toldOf(refused_);
    refused_.clear();
    DialogBoxes::alertBoxDefault(told.title, told.info);
}
