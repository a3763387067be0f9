/*
 * Every worker callback goes through add(), which counts calls made off the main thread, appends a
 * Report and only then runs onReport, so the hook finds the new report already in the list.
 * Comments are kept apart from reports, and joined pieces are deleted at once or held for the
 * test.
 */
#include "support/RecordingFileRepairExtractController.h"

#include "platform/Dispatch.h"
#include "support/EventLoop.h"

void RecordingFileRepairExtractController::add(const QString& kind, bool result, qint64 blocks)
{
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    reports.append({kind, result, blocks});
    if (onReport) onReport();
}

void RecordingFileRepairExtractController::repairFinishedWithResult(bool result, qint64 requiredBlocks,
                                                                   bool filesRepaired)
{
    add(QStringLiteral("repair"), result, requiredBlocks);
    // The repair's extra field is written onto the entry that add() has just appended.
    reports.last().filesRepaired = filesRepaired;
}

void RecordingFileRepairExtractController::joiningFinishedWithResult(bool result)
{
    add(QStringLiteral("join"), result);
}

void RecordingFileRepairExtractController::rarExtractFinishedWithResult(bool result)
{
    add(QStringLiteral("rar"), result);
}

void RecordingFileRepairExtractController::z7ExtractFinishedWithResult(bool result)
{
    add(QStringLiteral("7z"), result);
}

void RecordingFileRepairExtractController::zipExtractFinishedWithResult(bool result)
{
    add(QStringLiteral("zip"), result);
}

void RecordingFileRepairExtractController::sendComment(const QString& comment)
{
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    comments.append(comment);
}

bool RecordingFileRepairExtractController::waitForReports(int count, int timeoutMs) const
{
    return waitUntil([&] { return reports.size() >= count; }, timeoutMs);
}

void RecordingFileRepairExtractController::joinedFilesWritten(JoinedPieces pieces)
{
    if (!Dispatch::isMainThread()) ++offMainThreadCalls;
    if (holdJoinedPieces)
        heldPieceDeletion = [pieces] { pieces.deleteThenGoOn(); };
    else
        pieces.deleteThenGoOn();
}
