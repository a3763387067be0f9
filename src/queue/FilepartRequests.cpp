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
    told_->commandEnded = true;
    tellWhenAllAreIn(*told_);
}

FileRefusal FilepartRequests::handOver(const QueuePtr& part, bool tickedNow, std::function<void()> undo)
{
    const QueuePtr root = part->queue();
    if ((root && root->isUploadObject()) || !scheduler_) return {};
    const QueueController::FilepartAnswer answer = scheduler_->askForFilepart(
        part,
        [told = told_, undo = std::move(undo)](const FileRefusal& why) {
            if (!why.isEmpty()) {
                if (undo) undo();
                told->refused << why;
            }
            --told->answersToCome;
            tellWhenAllAreIn(*told);
        },
        tickedNow);
    if (answer.later) ++told_->answersToCome;
    return answer.refused;
}

bool FilepartRequests::set(const QueuePtr& part, qint64 checkbox, std::optional<bool> execute)
{
    if (!part) return false;
    const qint64 before = part->checkbox();
    const bool executeBefore = part->execute();
    if (checkbox == 1 && execute) part->setExecute(*execute);
    part->setCheckbox(checkbox);
    const FileRefusal why =
        handOver(part, before == 0 && checkbox == 1, [part, executeBefore] { part->setExecute(executeBefore); });
    if (why.isEmpty()) return part->checkbox() == checkbox;
    part->setCheckbox(before);
    part->setExecute(executeBefore);
    told_->refused << why;
    return false;
}

bool FilepartRequests::clicked(const QueuePtr& part)
{
    if (!part) return false;
    const qint64 turnedTo = part->checkbox();
    const FileRefusal why = handOver(part, turnedTo == 1, {});
    if (why.isEmpty()) return part->checkbox() == turnedTo;
    // The click turned it; it was the other way.
    part->setCheckbox(turnedTo == 1 ? 0 : 1);
    told_->refused << why;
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
    told_->refused << why;
    return true;
}

void FilepartRequests::tellWhenAllAreIn(Told& told)
{
    if (!told.commandEnded || told.answersToCome > 0 || told.refused.isEmpty()) return;
    const FileRefusal::Told text = FileRefusal::toldOf(told.refused);
    told.refused.clear();
    DialogBoxes::alertBoxDefault(text.title, text.info);
}
