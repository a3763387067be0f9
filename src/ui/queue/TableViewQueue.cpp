/*
 * Shows the scheduler's jobs as a list of rows of varying height, and turns clicks, keys, drags
 * and context-menu events into calls on the queue controller or into hub notifications. A press on
 * a row's button goes to the cell delegate's editorEvent, and the press, its moves and its release
 * are then kept from selection and dragging. Drags are taken only from this view; a drop moves the
 * model's row first and then the controller's entry, one job at a time. The model's refresh range
 * follows the rows on screen: it is recomputed after inserts, removals, paints and a new
 * controller, and emptied on hide, and the animation clock repaints bars only inside it.
 */
#include "ui/queue/TableViewQueue.h"

#include "core/Logger.h"
#include "platform/NotificationHub.h"
#include "queue/QueueController.h"
#include "ui/queue/QueueTableModel.h"
#include "ui/queue/StripeAnimationClock.h"

#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolTip>

#include <algorithm>

TableViewQueue::TableViewQueue(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("tableviewQueue"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The model and the delegate are children of the view and go with it; the mouse handlers below
    // call the delegate directly as well as through the view.
    model_ = new QueueTableModel(this);
    setModel(model_);
    cell_ = new TableCellViewQueue(this);
    setItemDelegate(cell_);

    NotificationHub& hub = NotificationHub::defaultCenter();
    // The row-height note carries its job under "queueobject", the move note a row number under
    // "row"; both observers are registered with this view as their observer.
    hub.addObserver(QStringLiteral("QueueRowHeightChanged"), this, [this](const Notification& n) {
        queueRowHeightChanged(n.userInfo.value(QStringLiteral("queueobject")).value<QueuePtr>());
    });
    hub.addObserver(QStringLiteral("MoveObjectToTableViewQueueBottom"), this, [this](const Notification& n) {
        moveObjectToTableViewQueueBottom(n.userInfo.value(QStringLiteral("row")).toLongLong());
    });
    // Every frame of the shared stripe clock repaints the animating progress bars in the refresh
    // range.
    connect(&StripeAnimationClock::shared(), &StripeAnimationClock::frame, this,
            &TableViewQueue::repaintAnimatingBars);
    // Finding the visible rows lays the list out; after a burst of inserts
    // that is done once, on the next turn of the event loop.
    refreshRangeTimer_.setSingleShot(true);
    refreshRangeTimer_.setInterval(0);
    connect(&refreshRangeTimer_, &QTimer::timeout, this, &TableViewQueue::updateRefreshRange);
    // Any number of inserts or removals in one turn restart the same zero-interval timer, so
    // updateRefreshRange runs once afterwards.
    connect(model_, &QAbstractItemModel::rowsInserted, &refreshRangeTimer_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::rowsRemoved, &refreshRangeTimer_, qOverload<>(&QTimer::start));
}

TableViewQueue::~TableViewQueue() = default;

void TableViewQueue::setQueueController(QueueController* controller)
{
    queueController_ = controller;
    model_->setQueueController(controller);
    // The model gets a range for the current geometry at once, without waiting for a paint.
    updateRefreshRange();
}

QString TableViewQueue::tableFileQueueIdentifier() const
{
    return QueueTableModel::dragType();
}

qsizetype TableViewQueue::numberOfRows() const
{
    // Counted from the controller's list, not the model, so it is 0 while no controller is set.
    return queueController_ ? queueController_->queueArray().size() : 0;
}

double TableViewQueue::heightOfRow(int row) const
{
    const QueuePtr job = model_->jobAt(row);
    // Example: with no controller, or no job at the row, the height is 68; a job whose rowheight
    // is 0 or negative gets 84; any positive rowheight is used as it is.
    if (!queueController_ || !job) return 68.0;
    const double h = job->rowheight();
    return h > 0 ? h : 84.0;
}

// --- row buttons ---

void TableViewQueue::statusButtonClicked(qint64 tag)
{
    if (!queueController_) return;
    const QueuePtr job = queueController_->getObjectForQidnr(tag);
    if (!job) return;
    // The status button resumes a paused job; on any other job it starts the job's removal.
    if (job->isPaused())
        queueController_->resumeQueueObject(job);
    else
        queueController_->prepareRemovingObjectsInArray({job});
}

void TableViewQueue::cancelButtonClicked(qint64 tag)
{
    if (!queueController_) return;
    if (const QueuePtr job = queueController_->getObjectForQidnr(tag))
        queueController_->prepareRemovingObjectsInArray({job});
}

void TableViewQueue::pauseButtonClicked(qint64 tag)
{
    if (!queueController_) return;
    const QueuePtr job = queueController_->getObjectForQidnr(tag);
    if (!job) return;
    // Unlike the status button, this one toggles: paused jobs resume, all others pause.
    if (job->isPaused())
        queueController_->resumeQueueObject(job);
    else
        queueController_->pauseQueueObject(job);
}

void TableViewQueue::passwordButtonClicked(qint64 tag)
{
    if (!queueController_) return;
    // The password sheet expects a list, so the one job is wrapped in a one-element list under
    // "queuearray".
    if (const QueuePtr job = queueController_->getObjectForQidnr(tag))
        NotificationHub::defaultCenter().post(
            QStringLiteral("ShowPasswordSheetForQueueArray"), this,
            {{QStringLiteral("queuearray"), QVariant::fromValue(QList<QueuePtr>{job})}});
}

void TableViewQueue::editTitleButtonClicked(qint64 tag)
{
    if (!queueController_) return;
    if (const QueuePtr job = queueController_->getObjectForQidnr(tag))
        NotificationHub::defaultCenter().post(QStringLiteral("EditQueueTitleClicked"), this,
                                              {{QStringLiteral("queue"), QVariant::fromValue(job)}});
}

void TableViewQueue::cancelSelectedObjects()
{
    // Includes a right-clicked row that is not selected, through getSelectedIndexSet.
    const QList<QueuePtr> jobs = getAllSelectedObjects();
    if (!jobs.isEmpty() && queueController_) queueController_->prepareRemovingObjectsInArray(jobs);
}

void TableViewQueue::cleanUP()
{
    // Passes true to cleanUpQueueForced, the call the Ctrl+Alt+C key makes.
    if (queueController_) queueController_->cleanUpQueueForced(true);
}

void TableViewQueue::deleteKeyPressed()
{
    // Looks only at the real selection, so a pending right-clicked row does not count here.
    if (selectionModel() && !selectionModel()->selectedRows().isEmpty()) cancelSelectedObjects();
}

// --- moves ---

void TableViewQueue::moveObjectsFromArray(const QList<QueuePtr>& jobs, qsizetype row)
{
    // Jobs above the target go in list order and the rest in reverse, each moved to the same row.
    // Example: list A B C D E, jobs D,E, row 1: E goes to 1 (A E B C D), then D to 1 (A D E B C).
    // Jobs A,B, row 4: A goes to 3 (B C D A E), then B to 3 (C D A B E). A job no longer in the
    // list has index -1, falls into the first group and is skipped by moveRowObject.
    if (jobs.isEmpty() || !queueController_) return;
    const QList<QueuePtr> list = queueController_->queueArray();
    QList<QueuePtr> above, rest;
    for (const QueuePtr& j : jobs) {
        if (qint64(list.indexOf(j)) < qint64(row))
            above << j;
        else
            rest << j;
    }
    for (auto it = rest.crbegin(); it != rest.crend(); ++it)
        moveRowObject(*it, row);
    for (const QueuePtr& j : above)
        moveRowObject(j, row);
}

void TableViewQueue::moveRowObject(const QueuePtr& job, qsizetype row)
{
    if (!queueController_) return;
    const QList<QueuePtr> list = queueController_->queueArray();
    const qsizetype from = list.indexOf(job);
    // Row may equal the list's size, which means after the last job.
    if (row < 0 || row > list.size() || from < 0) return;
    // Taking the job out shifts everything below it up by one. Example: from 1 to row 4 lands at
    // index 3.
    const qsizetype to = from < row ? row - 1 : row;
    // The row moves first: whether or not the scheduler announces its move,
    // the rows then already match its list.
    model_->moveRowLocally(int(from), int(to));
    queueController_->moveObjectFromIndex(from, to);
}

// Takes the row from the "MoveObjectToTableViewQueueBottom" note and moves it to the controller's
// last index, doing nothing when it is already there.
void TableViewQueue::moveObjectToTableViewQueueBottom(qint64 row)
{
    if (!queueController_) return;
    const qint64 last = qint64(queueController_->queueArray().size()) - 1;
    if (row == last) return;
    const qint64 rows = model_->rowCount();
    // Both indices must be rows of the model as well as of the controller's list; if the two
    // disagree, or the list is empty (last is -1), the model reloads instead of moving.
    if (row >= 0 && row < rows && last >= 0 && last < rows) {
        model_->moveRowLocally(int(row), int(last));
        queueController_->moveObjectFromIndex(row, last);
    } else {
        BLOG(4, "Unable to move row:%ld to %ld. Row is out of bounds (%ld)", row, last, rows);
        model_->reloadData();
    }
}

// --- selection ---

QList<int> TableViewQueue::getSelectedIndexSet() const
{
    // The selection is sorted ascending. While a context menu is open for a row outside the
    // selection, that row alone replaces it. Example: selected {2,5}, right-click on 7 gives {7};
    // right-click on 5 gives {2,5}.
    QList<int> rows;
    if (selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    if (clickedRow_ != -1 && !rows.contains(clickedRow_)) return {clickedRow_};
    return rows;
}

QList<QueuePtr> TableViewQueue::getAllSelectedObjectsFromIndexSet(const QList<int>& rows) const
{
    // Rows are looked up in the controller's list, not the model; rows out of range are dropped,
    // and the sort returns the jobs in queue order.
    const QList<QueuePtr> list = queueController_ ? queueController_->queueArray() : QList<QueuePtr>();
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QList<QueuePtr> jobs;
    for (int r : sorted)
        if (r >= 0 && r < list.size()) jobs << list[r];
    return jobs;
}

QList<QueuePtr> TableViewQueue::getAllSelectedObjects() const
{
    return getAllSelectedObjectsFromIndexSet(getSelectedIndexSet());
}

QueuePtr TableViewQueue::getFirstSelectedObject() const
{
    const QList<int> rows = getSelectedIndexSet();
    const QList<QueuePtr> list = queueController_ ? queueController_->queueArray() : QList<QueuePtr>();
    // The lowest row of getSelectedIndexSet; null when none is selected or the row is past the
    // controller's list.
    if (rows.isEmpty() || rows.first() >= list.size() || rows.first() < 0) return nullptr;
    return list[rows.first()];
}

void TableViewQueue::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    postSelectionChanged();
}

void TableViewQueue::postSelectionChanged()
{
    QueuePtr first;
    if (selectionModel()) {
        QList<int> rows;
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows << i.row();
        // The lowest selected row, taken from the model; a pending right-clicked row is not part
        // of this.
        if (!rows.isEmpty()) first = model_->jobAt(*std::min_element(rows.begin(), rows.end()));
    }
    // With nothing selected the panes show an empty job.
    if (!first) first = Queue::create();
    NotificationHub::defaultCenter().post(QStringLiteral("SelectedObjectInTableViewQueueChanged"), this,
                                          {{QStringLiteral("queueobject"), QVariant::fromValue(first)}});
}

// --- context menu ---

void TableViewQueue::willOpenMenu()
{
    // The marked jobs are remembered, so didCloseMenu unmarks exactly these even if the selection
    // changes while the menu is open.
    for (const QueuePtr& job : getAllSelectedObjects()) {
        contextMenuHighlightedObjectsArray_ << job;
        job->setIsBordered(true);
    }
    // Every row is refreshed; with no rows the range is 0 to -1.
    model_->refreshRows(0, model_->rowCount() - 1);
}

void TableViewQueue::didCloseMenu()
{
    // Iterates over a copy because removeOne changes the member list during the loop.
    const QList<QueuePtr> jobs = contextMenuHighlightedObjectsArray_;
    for (const QueuePtr& job : jobs) {
        contextMenuHighlightedObjectsArray_.removeOne(job);
        job->setIsBordered(false);
    }
    model_->refreshRows(0, model_->rowCount() - 1);
}

void TableViewQueue::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Set before willOpenMenu so the menu's commands act on the clicked row; a click on no row is
    // -1, the plain selection.
    clickedRow_ = index.isValid() ? index.row() : -1;
    willOpenMenu();
    // exec blocks until the menu closes; without a menu the rows are still marked and unmarked.
    if (contextMenu_) contextMenu_->exec(event->globalPos());
    didCloseMenu();
    // Reset so later selection queries use the plain selection again.
    clickedRow_ = -1;
}

// --- keys ---

void TableViewQueue::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Both Backspace and Delete cancel the selected jobs; the key never reaches the list's own
    // handling.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteKeyPressed();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
        if (key == Qt::Key_C) cleanUP();
        return; // every other key with both held is swallowed
    }
    QListView::keyPressEvent(event);
}

// --- mouse ---

void TableViewQueue::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        // A press on a row's button is the button's, not a selection or a
        // drag.
        if (cell_->editorEvent(event, model_, option, index)) {
            // Remembered so the matching moves and release also bypass QListView, which never saw
            // the press.
            buttonPressInProgress_ = true;
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void TableViewQueue::mouseReleaseEvent(QMouseEvent* event)
{
    if (buttonPressInProgress_) {
        buttonPressInProgress_ = false;
        // The release goes to the delegate only if it is over a row; off every row it just ends
        // the press.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualRect(index);
            cell_->editorEvent(event, model_, option, index);
        }
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void TableViewQueue::mouseMoveEvent(QMouseEvent* event)
{
    // Hover is tracked even during a button press; the move is withheld from QListView so no drag
    // or rubber band starts.
    hoverAt(event->position().toPoint());
    if (buttonPressInProgress_) return;
    QListView::mouseMoveEvent(event);
}

void TableViewQueue::leaveEvent(QEvent* event)
{
    // A point outside the viewport hits no row, which clears the hover.
    hoverAt(QPoint(-1, -1));
    QListView::leaveEvent(event);
}

void TableViewQueue::hoverAt(const QPoint& pos)
{
    Hover now;
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        now.row = index.row();
        now.part = TableCellViewQueue::partAt(visualRect(index), pos);
    }
    // Only a change of row or of part does anything.
    if (now.row == hover_.row && now.part == hover_.part) return;
    const Hover before = hover_;
    hover_ = now;
    using Part = TableCellViewQueue::Part;
    // Tells the status buttons of the old and new rows they were left and entered, then repaints
    // both rows.
    if (before.part == Part::StatusButton)
        if (QueueTableModel::Binding* b = model_->binding(before.row)) b->statusButton.mouseExited();
    if (now.part == Part::StatusButton)
        if (QueueTableModel::Binding* b = model_->binding(now.row)) b->statusButton.mouseEntered();
    if (before.row >= 0) viewport()->update(visualRect(model_->index(before.row)));
    if (now.row >= 0) viewport()->update(visualRect(model_->index(now.row)));
}

bool TableViewQueue::viewportEvent(QEvent* event)
{
    // Always handled here, so QListView's own tool tip never shows; with no text any open tip is
    // hidden.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        QString text;
        if (index.isValid()) {
            // The status button says what a click does; elsewhere the row's
            // comment, whole, where the row cuts it off at its edge (a job
            // that names every server it could not reach).
            if (TableCellViewQueue::partAt(visualRect(index), help->pos()) == TableCellViewQueue::Part::StatusButton) {
                // The tip comes from the status button of that row's binding in the model.
                if (QueueTableModel::Binding* b = model_->binding(index.row())) text = b->statusButton.toolTip();
            } else if (const QString comment = index.data(Qt::ToolTipRole).toString(); !comment.isEmpty()) {
                // As rich text the tip wraps, and a long comment stays on
                // the screen.
                text = QStringLiteral("<p>%1</p>").arg(comment.toHtmlEscaped());
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

// --- drag and drop ---

void TableViewQueue::beginDragOfRows(const QList<int>& rows)
{
    // The jobs are captured at the drag's start; the drop moves these jobs, not whatever rows sit
    // at those indices by then.
    draggedObjectsArray_.clear();
    for (int r : rows)
        if (const QueuePtr job = model_->jobAt(r)) draggedObjectsArray_ << job;
}

void TableViewQueue::draggingSessionEnded()
{
    draggedObjectsArray_.clear();
}

void TableViewQueue::startDrag(Qt::DropActions /*supportedActions*/)
{
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) return;
    beginDragOfRows(rows);
    auto* drag = new QDrag(this);
    // No indexes are given: the drop reads the jobs from draggedObjectsArray_ and checks only the
    // source and the format.
    drag->setMimeData(model_->mimeData({}));
    // exec blocks until the drag ends, so the list is cleared right after, whether or not a drop
    // happened.
    drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    draggingSessionEnded();
}

bool TableViewQueue::isDragAcceptable(const QDropEvent* event) const
{
    // Only drags from this same view with the queue's drag type are taken; files and other widgets
    // are refused.
    return event->source() == this && event->mimeData() &&
           event->mimeData()->hasFormat(tableFileQueueIdentifier());
}

void TableViewQueue::dragEnterEvent(QDragEnterEvent* event)
{
    if (isDragAcceptable(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TableViewQueue::dragMoveEvent(QDragMoveEvent* event)
{
    if (isDragAcceptable(event)) {
        event->acceptProposedAction();
        viewport()->update();
    } else {
        event->ignore();
    }
}

int TableViewQueue::validateDropRow(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    // A point below every row drops at rowCount, after the last job. Example: in the lower half of
    // row 3 the drop row is 4.
    if (!index.isValid()) return model_->rowCount();
    const QRect r = visualRect(index);
    // Every drop goes above a row: the lower half of a row means the next.
    return pos.y() > r.center().y() ? index.row() + 1 : index.row();
}

bool TableViewQueue::acceptDrop(const QObject* source, int row)
{
    // Refuses the drop when no drag from this view captured jobs.
    if (source != this || draggedObjectsArray_.isEmpty()) return false;
    moveObjectsFromArray(draggedObjectsArray_, row);
    return true;
}

void TableViewQueue::dropEvent(QDropEvent* event)
{
    if (isDragAcceptable(event) && acceptDrop(event->source(), validateDropRow(event->position().toPoint())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- rows and repaints ---

void TableViewQueue::queueRowHeightChanged(const QueuePtr& job)
{
    if (!queueController_ || !job) return;
    const QList<QueuePtr> list = queueController_->queueArray();
    const int row = model_->rowOf(job);
    // Jobs no longer in the list, cancelled jobs and jobs with no model row are ignored; otherwise
    // the delegate is told the row's height changed.
    if (list.isEmpty() || !list.contains(job) || job->isCancelled() || row < 0) return;
    cell_->noteHeightOfRowChanged(model_->index(row));
}

QPair<int, int> TableViewQueue::visibleRows() const
{
    const int n = model_->rowCount();
    // {0, -1} is the empty range: loops from first to second run zero times.
    if (n == 0 || !isVisible()) return {0, -1};
    // Probes at x 20, one pixel inside the top and bottom; a miss at the top gives row 0, at the
    // bottom the last row, for example when the rows end above the viewport's bottom.
    const QModelIndex top = indexAt(QPoint(20, 1));
    const QModelIndex bottom = indexAt(QPoint(20, viewport()->height() - 2));
    return {top.isValid() ? top.row() : 0, bottom.isValid() ? bottom.row() : n - 1};
}

void TableViewQueue::updateRefreshRange()
{
    const QPair<int, int> range = visibleRows();
    // The model is only told when the range differs, so repeated paints with the same rows leave
    // it alone.
    if (range != model_->refreshRange()) model_->setRefreshRange(range.first, range.second);
}

void TableViewQueue::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Scrolling and resizing repaint, so the range follows them through this call.
    updateRefreshRange();
}

void TableViewQueue::hideEvent(QHideEvent* event)
{
    // A hidden list has no rows on screen, so the range is emptied.
    model_->setRefreshRange(0, -1);
    QListView::hideEvent(event);
}

void TableViewQueue::repaintAnimatingBars()
{
    const QPair<int, int> range = model_->refreshRange();
    // Each frame repaints only the progress bars in the range that animate and have a non-empty
    // clip frame; frame() is rounded outward to whole pixels.
    for (int r = range.first; r <= range.second; ++r) {
        QueueTableModel::Binding* b = model_->binding(r);
        if (b && b->progressBar.isAnimating() && !b->progressBar.clipLayerFrame().isEmpty())
            viewport()->update(b->progressBar.frame().toAlignedRect());
    }
}
