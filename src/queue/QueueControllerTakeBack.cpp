// A page asks for a file part: a written file ticked again (deselected by
// the user, or unticked by the restore) is taken back as written while its
// file is what was written; any other part is queued as any part is, or
// refused in words for the user.

#include "queue/QueueController.h"

#include "core/Logger.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "queue/model/RepairBookkeepingInterface.h"
#include "queue/model/StatusCodes.h"

#include <QPointer>

namespace {

FileRefusal told(const FileRefusal& why)
{
    if (!why.isEmpty()) BLOG(2, "%@", why.sentence());
    return why;
}

QString cannotBeDownloadedAgain()
{
    return QStringLiteral("cannot be downloaded again");
}

QString nothingToCheckItBy()
{
    return QStringLiteral("nothing is here to check it by");
}

} // namespace

QueueController::FilepartAnswer QueueController::askToTakeBack(const QueuePtr& filepart,
                                                               LateFilepartAnswer later)
{
    // A request before this one is no one's now.
    takeBacksReading_.remove(filepart.get());
    if (const FileRefusal why = whyNotTakenBack(*filepart); !why.isEmpty()) return {told(why)};
    RepairBookkeepingInterface* repair = repairController_.get();
    if (!repair) return {takeBackOrFetch(filepart, nothingToCheckItBy())};
    // Proven in this run (its stamp unchanged), or plainly not (gone,
    // another size): at once.
    if (const std::optional<QString> byStamp = repair->whyNotAsWrittenByItsStamp(filepart))
        return {takeBackOrFetch(filepart, *byStamp)};
    // Read whole, off the main thread: a file of gigabytes takes seconds.
    // Meanwhile it is neither asked for nor taken back.
    const QueuePtr job = filepart->queue();
    const TakeBackAsked asked{++takeBacksAsked_, job, job->statusAssignments(), job->downloadUrl()};
    takeBacksReading_.insert(filepart.get(), asked.number);
    filepart->setCheckbox(Queue::kCheckboxDeciding);
    BLOG(2, "%@ is read to take it back as written", filepart->filename());
    QPointer<QueueController> self(this);
    Dispatch::global([self, repair = repairController_, filepart, asked, later = std::move(later)] {
        QString whyNot;
        if (const auto r = repair.hold())
            whyNot = r->whyNotAsWritten(filepart);
        else
            whyNot = nothingToCheckItBy();
        Dispatch::onMain([self, filepart, asked, whyNot, later] {
            if (!self) return;
            const FileRefusal why = self->takeBackAsAsked(filepart, asked, whyNot);
            if (later) later(why);
        });
    });
    return {{}, true};
}

FileRefusal QueueController::takeBackAsAsked(const QueuePtr& filepart, const TakeBackAsked& asked,
                                             const QString& whyNot)
{
    // Unticked or ticked again since, or taken elsewhere: whatever was done
    // with it since stands.
    const auto reading = takeBacksReading_.constFind(filepart.get());
    if (reading == takeBacksReading_.cend() || *reading != asked.number) return {};
    takeBacksReading_.erase(reading);
    if (filepart->checkbox() != Queue::kCheckboxDeciding) return {};
    // Gone with its job, or no longer a written file to take back: nothing
    // is left to take back, and it is asked for by no one.
    const Queue* job = asked.job.get();
    const bool stillItsJob = job && filepart->queue().get() == job && !job->isCancelled();
    if (!isTakenBackWhenTicked(*filepart, true) || !stillItsJob) {
        filepart->setCheckbox(0);
        return {};
    }
    const QString name = filepart->filename();
    // Its job moved (a step, its end, its folder) while the file was read:
    // what the read found may no longer be what the job has.
    if (asked.job->statusAssignments() != asked.jobStatusAssignments ||
        asked.job->downloadUrl() != asked.jobFolder) {
        filepart->setCheckbox(0);
        return told({name, cannotBeDownloadedAgain(),
                     QStringLiteral("its job moved on while its file was read"),
                     QStringLiteral("Ask again.")});
    }
    filepart->setCheckbox(1);
    const FileRefusal why = takeBackOrFetch(filepart, whyNot);
    if (!why.isEmpty()) filepart->setCheckbox(0);
    return why;
}

FileRefusal QueueController::takeBackOrFetch(const QueuePtr& filepart, const QString& whyNot)
{
    if (whyNot.isEmpty()) {
        takeBackAsWritten(filepart);
        return {};
    }
    const QString name = filepart->filename();
    BLOG(2, "%@ is not taken back as written: %@", name, whyNot);
    // What its row says of it from now on, as of a written file found so.
    filepart->setNotAsWritten(whyNot);
    if (filepart->segmentCount() == 0)
        return told({name, cannotBeDownloadedAgain(),
                     sformat(u"its file is not what was written (%@), and %@", whyNot, articlesNotKept()),
                     openingTheNZBAgain()});
    // Its articles are kept: fetched as any part is, a new write with a
    // digest of its own; where its job fetches nothing now, it keeps the
    // digest of what was written.
    if (const FileRefusal why = whyNotFetchable(*filepart); !why.isEmpty()) return told(why);
    filepart->setMd5(QString());
    filepart->setMd516k(QString());
    return askToFetch(filepart);
}

void QueueController::markWrittenAsItIs(const QueuePtr& filepart)
{
    // Counted and recorded by the caller: nothing of a write's outcome is
    // done for it, and its job stays where it is (fStatusToFinished is not
    // run for it). Only a part that reports to this controller reports it.
    if (filepart->observersRunning() && filepart->delegate() == this)
        takenBackAsWritten_.insert(filepart.get());
    filepart->setIsDownloaded(true);
    filepart->setIsPreviouslyDownloaded(true);
    filepart->setNotAsWritten(QString());
    filepart->setProgressBarValue(100);
    filepart->setStatus(FilePartStatus::Finished);
}

void QueueController::takeBackAsWritten(const QueuePtr& filepart)
{
    // Written, counted and recorded once already.
    markWrittenAsItIs(filepart);
    BLOG(1, "%@ is taken back as written: its file is what was written", filepart->filename());
    // An ended job does not change its code here; its text counts what it
    // has now.
    const QueuePtr job = filepart->queue();
    if (job && hasEnded(job->status())) setCommentTextField(job, finishedText(job, job->status()));
}

bool QueueController::isTakenBackWhenTicked(const Queue& filepart, bool tickedNow)
{
    if (filepart.isDeselectedWrittenFile()) return true;
    // Written and unticked: the restore unticks every written file, which
    // its job still counts as written.
    return tickedNow && filepart.isFilepart() && filepart.isDownloaded() &&
           filepart.status() == FilePartStatus::Finished;
}

FileRefusal QueueController::askToFetch(const QueuePtr& filepart)
{
    if (const FileRefusal why = whyNotFetchable(*filepart); !why.isEmpty()) return told(why);
    if (filepart->status() == FilePartStatus::DownloadError) askEveryServerAgain(filepart);
    dpFilepartObjectCheckBoxClicked(filepart);
    // Its articles went meanwhile (the follow of its write let them go).
    if (filepart->isDownloaded()) return told(whyNotFetchable(*filepart));
    return {};
}
