#pragma once

#include "queue/FileRefusal.h"
#include "queue/model/Queue.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QueueController;

// One command of a page on file parts (the files pane's checkbox, its
// Download, Select All and Download and Open, Enter and a double-click; the
// search page's ticks, Download and Enter): each part goes to the scheduler,
// except the files of uploads. A part the scheduler cannot have is left as it
// was (its checkbox, its `execute`), and the user is told once, when the
// command ends, however many such parts there were (FileRefusal::toldOf).
// Where the scheduler answers a part later (a written file the user
// deselected, whose file is read to take it back), the telling waits for
// that answer, and a refusal in it is told in the same dialog; the part's
// tick is the scheduler's meanwhile, and goes back with the refusal.
// Main thread; one for each command.
class FilepartRequests
{
public:
    explicit FilepartRequests(QueueController* scheduler);
    // Tells what is still to be told, now or once the answers still to come
    // are in.
    ~FilepartRequests();
    FilepartRequests(const FilepartRequests&) = delete;
    FilepartRequests& operator=(const FilepartRequests&) = delete;

    // The part gets `checkbox` (and, turned on, `execute` when given: opened
    // once written), then goes to the scheduler; false when it was left as
    // it was (or may be yet, once the scheduler answers).
    bool set(const QueuePtr& part, qint64 checkbox, std::optional<bool> execute = std::nullopt);
    // The part whose checkbox a click has just turned goes to the scheduler;
    // refused, its checkbox goes back.
    bool clicked(const QueuePtr& part);
    // Download and Open: a written file is opened where it is now
    // (QueueFileUtils::writtenFilePath), as a file found on disk is; any
    // other is asked for as set(part, 1, true) does (a written file that is
    // nowhere is fetched again where its job can).
    void open(const QueuePtr& part);
    // The first half of that: opens the part's file where it is now, or,
    // for a written file that is nowhere and cannot be fetched again,
    // refuses it saying that it is no longer on the disk. Answers whether
    // either was done; otherwise the file is still to be asked for.
    bool openWhereItIs(const QueuePtr& part);

private:
    // What the command has to tell, shared with the answers still to come.
    struct Told
    {
        QList<FileRefusal> refused;
        int answersToCome = 0;
        bool commandEnded = false;
    };
    // The scheduler's answer for the part whose checkbox is now as asked
    // (`tickedNow`: turned on from off): its refusal now, or none; a refusal
    // that comes later runs `undo` first.
    FileRefusal handOver(const QueuePtr& part, bool tickedNow, std::function<void()> undo);
    // In one dialog, what was refused, once the command has ended and no
    // answer is still to come.
    static void tellWhenAllAreIn(Told& told);

    QPointer<QueueController> scheduler_;
    std::shared_ptr<Told> told_ = std::make_shared<Told>();
};
