/*
 * Maps each job, upload and file-part status code to the text the pages show, through one table
 * sorted by code and searched by binary search. The texts are turned into QStrings once, in table
 * order, so the position of a found entry also indexes its shared QString. Two more functions list
 * which upload codes are kept in the save state and which belong to uploads still being prepared.
 * The three code families share one integer space, so all of them fit in the one table.
 */
#include "queue/model/QCodeClass.h"

#include "queue/model/StatusCodes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// One table row: a status code and its display text as a plain C string, so the whole table can be
// a constexpr array with no start-up work.
struct CodeText
{
    // The code from JobStatus, UploadStatus or FilePartStatus. Codes from all three families are
    // mixed here and sorted only by number.
    qint64 code;
    // Latin-1 text; several codes share one text, such as the three paused file-part codes that
    // all read Paused.
    const char* text;
};

// Texts as the user has always seen them, spelling included. Sorted by code.
constexpr CodeText kTexts[] = {
    {JobStatus::Idle, "Idle"},
    {JobStatus::Downloading, "Downloading"},
    {JobStatus::SavingToDisk, "Saving to disk"},
    {JobStatus::Repairing, "Repairing"},
    {JobStatus::Repaired, "Repaired"},
    {JobStatus::Extracting, "Extracting"},
    {JobStatus::Extracted, "Extracted"},
    {JobStatus::DownloadError, "Download Error"},
    {JobStatus::RepairNotPossible, "Repair not possible"},
    {JobStatus::ExtractingNotPossible, "Extracting not possible"},
    {JobStatus::Finished, "Finished"},
    {JobStatus::PausedDownloading, "Paused downloading"},
    {JobStatus::PausedRepairing, "Paused repairing"},
    {JobStatus::PausedExtracting, "Paused extracting"},
    {JobStatus::QueuedForRepair, "Queued for repairing"},
    {JobStatus::QueuedForExtraction, "Queued for extraction"},
    {JobStatus::PartialFinished, "Partial finished"},
    {JobStatus::AllFilesWritten, "All files written"},
    {JobStatus::WaitingForSave, "Waiting for save"},
    {JobStatus::ScanningForRepair, "Scanning files for repair"},
    {JobStatus::RepairFinished, "Repair finished"},
    {JobStatus::ExtractionFinished, "Extraction finished"},
    {JobStatus::WaitingToCorrectFilenames, "Waiting to correct filenames"},
    {JobStatus::CorrectingFilenames, "Correcting filenames"},
    {JobStatus::CorrectingFilenamesDone, "Correcting filenames done"},
    {JobStatus::PausedPossiblyIncomplete,
     "Paused due to possible incompleteness. Click resume to continue downloading."},
    {JobStatus::NZBParseError, "NZB Parse error. The NZB file is corrupt."},
    {JobStatus::PausedLowDiskSpace, "You are almost out of disk space. Click resume to continue."},
    {JobStatus::WaitingForObfuscationCheck, "Waiting for Obfuscation Check"},
    {JobStatus::ObfuscationCheck, "Obfuscation Check"},
    {JobStatus::ObfuscationCheckDone, "Cleaning up"},
    {JobStatus::DiskWriteError, "Disk write error (Disk is full or not accessable)."},
    {JobStatus::ArchivePasswordProtected, "Archive is password protected"},
    {JobStatus::CorruptFileOrWrongPassword, "Corrupt file or wrong password"},
    {JobStatus::MovingToFinalDestination, "Moving files to final destination"},
    {JobStatus::ReversingFilenames, "Reversing filenames"},
    {JobStatus::NoNewsServersConfigured, "No news servers are configured. Download paused."},
    {JobStatus::NoRepairFiles, "NZB has no repair files. Click resume to continue."},
    {JobStatus::NewsServerUnreachable, "Unable to connect to news server. Please check your settings."},
    {JobStatus::NotEnoughRepairBlocks, "Not enough blocks to repair archive"},
    {JobStatus::ReadyToJoinFileParts, "Ready to join fileparts"},
    {JobStatus::JoiningFileParts, "Joining fileparts"},
    {JobStatus::JoiningFilePartsDone, "Joining fileparts done"},
    {JobStatus::JoiningFilePartsError, "Joining fileparts Error"},
    {JobStatus::PrepareJoiningFileParts, "Prepare joining fileparts"},
    {JobStatus::WaitingForMemory, "Running low on allowed memory usage. Waiting for disk to flush buffer."},
    {JobStatus::NewsServerAuthError, "Invalid username/password for news server."},
    {JobStatus::CleaningUp, "Cleaning up"},
    {JobStatus::CheckingForDeepExtraction, "Checking for deep extracting"},
    {JobStatus::ReadyForDeepExtraction, "Ready for deep extracting"},
    {JobStatus::DeepExtracting, "Deep extracting"},
    {JobStatus::DeepExtractionDone, "Deep extraction done"},
    {JobStatus::DeepExtractionError, "Deep extracting error"},
    {JobStatus::MovingFromTemp, "Moving from temp"},
    {JobStatus::MovingFromTempDone, "Moving from temp done"},
    {JobStatus::NothingDownloaded, "Nothing downloaded or no files found"},
    {JobStatus::MoveFilesError, "Unable to move files (Disk is full or not accessable)."},
    {JobStatus::ParsingNZB, "Parsing NZB"},
    {JobStatus::AddingToQueue, "Adding to queue"},
    {JobStatus::Cancelling, "Cancelling"},
    {JobStatus::Cancelled, "Cancelled"},
    {JobStatus::Processing, "Processing"},
    {JobStatus::QueuedForDownload, "Queued for downloading"},
    {JobStatus::DownloadingFilelist, "Downloading filelist"},
    {JobStatus::FilelistDownloaded, "Downloading filelist finished"},
    {JobStatus::DownloadingSegments, "Processing"},
    {JobStatus::SegmentsDownloaded, "Downloading segments finished"},
    {JobStatus::SegmentsDownloadError, "Error downloading segments"},
    {UploadStatus::AddingToQueue, "Adding upload to queue"},
    {UploadStatus::Queued, "Queued for uploading"},
    {UploadStatus::FinalizingForUpload, "Finalizing for upload"},
    {UploadStatus::Uploading, "Uploading"},
    {UploadStatus::Uploaded, "Uploaded"},
    {UploadStatus::Finished, "Upload finished"},
    {UploadStatus::CleaningUp, "Cleaning up"},
    {UploadStatus::NoServersAvailable, "No servers available for posting"},
    {UploadStatus::ReadyToCreateRar, "Ready to create RAR files"},
    {UploadStatus::CreatingRar, "Creating RAR files"},
    {UploadStatus::RarCreated, "Finished creating RAR files"},
    {UploadStatus::RarCreationError, "Error creating RAR files"},
    {UploadStatus::ReadyToCreatePar2, "Ready to create PAR2 files"},
    {UploadStatus::CreatingPar2, "Creating PAR2 files"},
    {UploadStatus::Par2Created, "Finished creating PAR2 files"},
    {UploadStatus::Par2CreationError, "Error creating PAR2 files"},
    {UploadStatus::ArchiveAndPar2Created, "Archive and PAR2 creation finished"},
    {UploadStatus::EncodingError, "yEnc encoding error !!"},
    {UploadStatus::CreatingNZB, "Creating NZB"},
    {UploadStatus::NZBCreated, "NZB creation finished"},
    {UploadStatus::NZBCreationError, "Error creating NZB"},
    {UploadStatus::ReadyToUploadNZB, "Ready to upload NZB"},
    {UploadStatus::UploadError, "Error while uploading"},
    {UploadStatus::PostingDenied, "Posting denied by your news server"},
    {FilePartStatus::Downloading, "Downloading"},
    {FilePartStatus::Downloaded, "Downloaded"},
    {FilePartStatus::Repairing, "Repairing"},
    {FilePartStatus::Repaired, "Repaired"},
    {FilePartStatus::Extracting, "Extracting"},
    {FilePartStatus::Extracted, "Extracted"},
    {FilePartStatus::DownloadError, "Download Error"},
    {FilePartStatus::RepairError, "Repair Error"},
    {FilePartStatus::ExtractError, "Extract Error"},
    {FilePartStatus::Finished, "Finished"},
    {FilePartStatus::PausedDownloading, "Paused"},
    {FilePartStatus::PausedRepairing, "Paused"},
    {FilePartStatus::PausedExtracting, "Paused"},
    {FilePartStatus::WaitingForRepair, "Waiting for repair"},
    {FilePartStatus::WaitingForExtract, "Waiting for extract"},
    {FilePartStatus::WriteFinished, "Write finished"},
    {FilePartStatus::WriteFailed, "Error while saving file to disk"},
    {FilePartStatus::Writing, "Writing to disk"},
    {FilePartStatus::WaitingForDiskWrite, "Waiting for disk to write data"},
    {FilePartStatus::DiskWriteError, "Disk write error"},
    {FilePartStatus::DecodeError, "Decode error"},
    {FilePartStatus::CalculatingSize, "Calculating size"},
    {FilePartStatus::Queued, "Queued"},
    {FilePartStatus::AddingToDeepLookupQueue, "Adding to DeepLookup queue"},
    {FilePartStatus::AddingToQueue, "Adding to queue"},
    {FilePartStatus::Cancelling, "Cancelling"},
    {FilePartStatus::Cancelled, "Cancelled"},
    {FilePartStatus::OnHold, "On hold"},
    {FilePartStatus::WaitingForSegments, "Waiting for segments"},
    {FilePartStatus::QueuedForUpload, "Queued for uploading"},
    {FilePartStatus::Uploading, "Uploading"},
    {FilePartStatus::Uploaded, "Uploaded"},
};

// code2Text uses binary search, which needs the table in rising order, so an entry added out of
// place stops the build instead of silently failing lookups. The check uses a strict less-than, so
// two equal adjacent codes would still pass, and lower_bound would then return the first of them.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const CodeText& a, const CodeText& b) { return a.code < b.code; }));

} // namespace

// For callers that only show text: a code with no entry gives an empty QString rather than an
// empty optional.
QString QCodeClass::textOf(qint64 code)
{
    return code2Text(code).value_or(QString());
}

// Finds the entry by binary search on the code, then returns the shared text at the same position
// in the lazily built list.
std::optional<QString> QCodeClass::code2Text(qint64 code)
{
    // lower_bound lands on the first entry whose code is not below the one asked for. Asking for a
    // code that falls between two entries lands on the larger one, and a code above every entry
    // lands on end.
    const auto* it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                      [](const CodeText& entry, qint64 c) { return entry.code < c; });
    // Either case means the code has no text: the next entry holds another code, or there is no
    // next entry.
    if (it == std::end(kTexts) || it->code != code) return std::nullopt;
    // Made once and shared by every copy: a job of a hundred thousand parts
    // holds the text of its parts' status a hundred thousand times.
    static const QList<QString> texts = [] {
        // Built in the same order as kTexts, so the index of an entry in kTexts is also the index
        // of its text here; static initialisation runs once even with several threads.
        QList<QString> all;
        for (const CodeText& entry : kTexts)
            all.append(QString::fromLatin1(entry.text));
        return all;
    }();
    // The returned QString shares the stored text's data instead of copying the characters.
    return texts[it - std::begin(kTexts)];
}

// Upload codes that the save state keeps: queued, uploading, NZB stages, finished and the error
// codes. They are rebuilt into a new list on each call.
QList<qint64> QCodeClass::upQueueSaveStateArray()
{
    return {UploadStatus::Queued,           UploadStatus::Uploading,         UploadStatus::Uploaded,
            UploadStatus::CreatingNZB,      UploadStatus::NZBCreated,        UploadStatus::ReadyToUploadNZB,
            UploadStatus::CleaningUp,       UploadStatus::Finished,          UploadStatus::NoServersAvailable,
            UploadStatus::RarCreationError, UploadStatus::Par2CreationError, UploadStatus::EncodingError,
            UploadStatus::NZBCreationError, UploadStatus::PostingDenied};
}

// Upload codes of work still being prepared, from adding to the queue through RAR and PAR2
// creation; these are not saved, and the quit question warns about them.
QList<qint64> QCodeClass::upQueueNoSaveStateArray()
{
    return {
        UploadStatus::AddingToQueue, UploadStatus::FinalizingForUpload, UploadStatus::ReadyToCreateRar,
        UploadStatus::CreatingRar,   UploadStatus::RarCreated,          UploadStatus::ReadyToCreatePar2,
        UploadStatus::CreatingPar2,  UploadStatus::Par2Created,         UploadStatus::ArchiveAndPar2Created};
}
