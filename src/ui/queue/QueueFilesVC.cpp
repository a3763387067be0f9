/*
 * The files pane of a queue job: a table of the job's file parts, with a context menu and commands
 * for keys and double-click. loadView, run once, links the files controller to the table,
 * subscribes to NewFilepartsReceived and shows the current job. Every change to the controller's
 * list goes through replaceFiles, between the model's willChangeFiles and didChangeFiles, so the
 * model's row cache is resized to the new list. While the pane is visible, a timer compares the
 * job's filepart count with the list shown and reloads it when the two differ. Commands act on the
 * selected rows, mapped to parts in row order.
 */
#include "ui/queue/QueueFilesVC.h"

#include "controls/RowRefreshPoller.h"
#include "controls/ViewQueueRight.h"
#include "platform/NotificationHub.h"
#include "queue/FilepartRequests.h"
#include "queue/QueueController.h"
#include "ui/queue/QueueFilesTableModel.h"
#include "ui/queue/TableViewQueueFiles.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

QueueFilesVC::QueueFilesVC(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QueueFilesVC"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new ViewQueueRight(this);
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    tableView_ = new TableViewQueueFiles(background);
    inner->addWidget(tableView_);
    layout->addWidget(background);

    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("filesContextMenu"));
    // The actions are kept in fields so menuWillOpen can enable or disable them.
    mnuItemDownload_ = makeMenuItem(QStringLiteral("mnuItemDownload"), QStringLiteral("Download"),
                                    [this] { downloadAndExecute(false); });
    mnuItemDownloadLaunch_ = makeMenuItem(QStringLiteral("mnuItemDownloadLaunch"),
                                          QStringLiteral("Download and Open"), [this] { downloadAndExecute(true); });
    menuItemDeselect_ = makeMenuItem(QStringLiteral("menuItemDeselect"), QStringLiteral("Deselect"),
                                     [this] { deSelectSelectedCheckBoxes(); });
    contextMenu_->addSeparator();
    menuItemSelectAllCheckBoxes_ = makeMenuItem(QStringLiteral("menuItemSelectAllCheckBoxes"),
                                                QStringLiteral("Select All"), [this] { selectAllCheckBoxes(); });
    menuItemDeselectAllCheckBoxes_ =
        makeMenuItem(QStringLiteral("menuItemDeselectAllCheckBoxes"), QStringLiteral("Deselect All"),
                     [this] { deSelectAllCheckBoxes(); });
    menuItemDownloadAllPar2Files_ =
        makeMenuItem(QStringLiteral("menuItemDownloadAllPar2Files"), QStringLiteral("Select All PAR2 Files"),
                     [this] { selectPar2FileCheckBoxes(); });
    contextMenu_->addSeparator();
    menuItemCopyFilename_ = makeMenuItem(QStringLiteral("menuItemCopyFilename"),
                                         QStringLiteral("Copy File Name"), [this] { copyFilenameToClipboard(); });
    tableView_->setContextMenu(contextMenu_);
    // The enabled state of each action is worked out just before the menu opens, from the
    // selection at that moment.
    connect(tableView_, &TableViewQueueFiles::contextMenuWillOpen, this, [this] { menuWillOpen(contextMenu_); });
    filepartsWatch_.setInterval(RowRefreshPoller::kIntervalMs);
    connect(&filepartsWatch_, &QTimer::timeout, this, &QueueFilesVC::followFileparts);
}

QueueFilesVC::~QueueFilesVC()
{
    NotificationHub::defaultCenter().removeObserver(this);
}

QAction* QueueFilesVC::makeMenuItem(const QString& outlet, const QString& title, std::function<void()> slot)
{
    QAction* a = contextMenu_->addAction(title);
    a->setObjectName(outlet);
    connect(a, &QAction::triggered, this, std::move(slot));
    return a;
}

QAction* QueueFilesVC::menuItem(const QString& outlet) const
{
    return findChild<QAction*>(outlet);
}

void QueueFilesVC::loadView()
{
    // This guard keeps the delegate, the double-click connection and the observer from being set
    // up twice.
    if (loaded_) return;
    loaded_ = true;
    queueFilesController_.setDelegate(this);
    queueFilesController_.setQueueController(queueController_);
    tableView_->setQueueFilesController(&queueFilesController_);
    connect(tableView_, &TableViewQueueFiles::doubleClickAction, this, &QueueFilesVC::doubleClickAction);
    // The search service delivers a job's file list after the job was
    // shown: the pane takes the list again then.
    NotificationHub::defaultCenter().addObserver(
        QStringLiteral("NewFilepartsReceived"), this, [this](const Notification& n) {
            const QueuePtr job = n.userInfo.value(QStringLiteral("queue")).value<QueuePtr>();
            // Notifications about jobs other than the one shown are ignored.
            if (job && job == currentQueueObject_) showFilesFor(job);
        });
    showFilesFor(currentQueueObject_);
}

void QueueFilesVC::replaceFiles(const QList<QueuePtr>& parts)
{
    // The table may not have a model yet. In that case only the controller's list is replaced.
    QueueFilesTableModel* model = tableView_->filesModel();
    // The reset must start before the list changes. didChangeFiles then sizes the row cache from
    // the new list, so no row is read from a cache of the old size.
    if (model) model->willChangeFiles();
    queueFilesController_.setQueuefilesArray(parts);
    if (model) model->didChangeFiles();
}

void QueueFilesVC::showFilesFor(const QueuePtr& shown)
{
    // A copy: `shown` may be currentQueueObject_ itself, which clearlist empties.
    const QueuePtr job = shown;
    // clearlist empties the list and the current job, then the job is set again. A null job leaves
    // the pane empty.
    clearlist();
    currentQueueObject_ = job;
    if (job) replaceFiles(job->fileparts());
}

void QueueFilesVC::clearlist()
{
    replaceFiles({});
    currentQueueObject_.reset();
}

void QueueFilesVC::followFileparts()
{
    // Only the counts are compared. For example, a job shown with 0 parts whose list later grows
    // to 12 gives 12 != 0, so the list is reloaded. A list that changes without changing its count
    // is not reloaded.
    if (currentQueueObject_ && currentQueueObject_->filepartCount() != queueFilesController_.queuefilesArray().size())
        showFilesFor(currentQueueObject_);
}

void QueueFilesVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer was stopped while the pane was hidden, so the list is checked at once on show.
    followFileparts();
    filepartsWatch_.start();
}

void QueueFilesVC::hideEvent(QHideEvent* event)
{
    // Polling stops while the pane is hidden.
    filepartsWatch_.stop();
    QWidget::hideEvent(event);
}

// --- targeted rows ---

QList<int> QueueFilesVC::getSelectedIndexSet() const
{
    return tableView_->getSelectedIndexSet();
}

QList<QueuePtr> QueueFilesVC::getAllSelectedObjectsFromIndexSet(const QList<int>& rows) const
{
    // Sorting gives the parts in table order, whatever the order of selection. Rows outside the
    // list are dropped.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<QueuePtr> parts;
    const QList<QueuePtr>& all = queueFilesController_.queuefilesArray();
    for (int r : sorted)
        if (r >= 0 && r < all.size()) parts << all[r];
    return parts;
}

QueuePtr QueueFilesVC::getFirstSelectedObject() const
{
    const QList<QueuePtr> parts = getAllSelectedObjectsFromIndexSet(getSelectedIndexSet());
    // This is the selected part highest in the table, not the one clicked first.
    return parts.isEmpty() ? nullptr : parts.first();
}

// --- commands ---

void QueueFilesVC::downloadAndExecute(bool launch)
{
    // All selected parts go into one FilepartRequests built on the queue controller.
    FilepartRequests requests(queueController_);
    for (const QueuePtr& part : getAllSelectedObjectsFromIndexSet(getSelectedIndexSet())) {
        if (launch)
            requests.open(part);
        else
            requests.set(part, 1, false);
    }
}

void QueueFilesVC::copyFilenameToClipboard()
{
    const QueuePtr part = getFirstSelectedObject();
    if (!part) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(part->filename());
}

void QueueFilesVC::setCheckBoxes(const QList<QueuePtr>& parts, qint64 checkbox,
                                 const std::function<bool(const Queue&)>& condition)
{
    QList<QueuePtr> changed;
    for (const QueuePtr& part : parts) {
        // Null parts, disabled boxes and parts that fail the condition are skipped, so only boxes
        // that actually change are sent to the controller.
        if (part && !part->checkboxDisabled() && condition(*part)) changed << part;
    }
    queueFilesController_.setCheckboxes(changed, checkbox);
    // The view is repainted here because the model is not told about checkbox changes.
    tableView_->viewport()->update();
}

namespace {

// Deselected, a box being decided (a written file read to take it back)
// withdraws the request, as a ticked one does.
bool isTickedOrDeciding(const Queue& part)
{
    // Any non-zero state counts, not just 1.
    return part.checkbox() != 0;
}

} // namespace

void QueueFilesVC::deSelectSelectedCheckBoxes()
{
    setCheckBoxes(getAllSelectedObjectsFromIndexSet(getSelectedIndexSet()), 0, isTickedOrDeciding);
}

void QueueFilesVC::selectAllCheckBoxes()
{
    // Only boxes at 0 are set to 1. Other non-zero states are left as they are.
    setCheckBoxes(queueFilesController_.queuefilesArray(), 1, [](const Queue& p) { return p.checkbox() == 0; });
}

void QueueFilesVC::deSelectAllCheckBoxes()
{
    setCheckBoxes(queueFilesController_.queuefilesArray(), 0, isTickedOrDeciding);
}

void QueueFilesVC::selectPar2FileCheckBoxes()
{
    setCheckBoxes(queueFilesController_.queuefilesArray(), 1,
                  [](const Queue& p) { return p.ispar() && p.checkbox() == 0; });
}

void QueueFilesVC::menuWillOpen(QMenu*)
{
    const QList<QueuePtr> parts = getAllSelectedObjectsFromIndexSet(getSelectedIndexSet());
    const qsizetype n = parts.size();
    // The job comes from the first selected part. With nothing selected there is no job, so the
    // upload check below is skipped.
    const QueuePtr job = n > 0 ? parts.first()->queue() : nullptr;
    // For upload jobs, every download and checkbox command is disabled; only copying a single file
    // name stays available.
    if (job && job->isUploadObject()) {
        for (QAction* a : {mnuItemDownload_, mnuItemDownloadLaunch_, menuItemDeselect_, menuItemSelectAllCheckBoxes_,
                           menuItemDeselectAllCheckBoxes_, menuItemDownloadAllPar2Files_})
            a->setEnabled(false);
        menuItemCopyFilename_->setEnabled(n == 1);
        return;
    }
    for (QAction* a : {menuItemSelectAllCheckBoxes_, menuItemDeselectAllCheckBoxes_, menuItemDownloadAllPar2Files_})
        a->setEnabled(true);
    if (n > 0) {
        for (QAction* a : {mnuItemDownload_, mnuItemDownloadLaunch_, menuItemDeselect_})
            a->setEnabled(true);
        // Copying the file name needs exactly one selected row.
        menuItemCopyFilename_->setEnabled(n == 1);
    } else {
        for (QAction* a : {mnuItemDownload_, mnuItemDownloadLaunch_, menuItemCopyFilename_})
            a->setEnabled(false);
    }
}

void QueueFilesVC::enterKeyPressedInFiles()
{
    // The Enter key and double-click both download and open the selected parts, while Cmd-D only
    // downloads them.
    downloadAndExecute(true);
}

void QueueFilesVC::cmdDKeyPressedInFiles()
{
    downloadAndExecute(false);
}

void QueueFilesVC::doubleClickAction()
{
    downloadAndExecute(true);
}
