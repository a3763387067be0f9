/*
 * Builds the search result tree on a two-level model, with delegates for the Subject, Status and
 * Password columns and a row painter for backgrounds and hover. Column layout and the last sort
 * are saved to user settings as they change and restored at construction. Checkbox clicks, Ctrl+D
 * and Enter or double-click all lead to tickAndQueue or checkboxStateChangedForQueue, which pass
 * items to the queue controller of the deep lookup controller. Expanding a result asks once for
 * its file list. Scrolling, resizing and model resets or layout changes keep the model's poller
 * pointed at the top-level rows on screen.
 */
#include "ui/search/page/OutlineViewSearch.h"

#include "controls/Artwork.h"
#include "core/DialogBoxes.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/FilepartRequests.h"
#include "queue/QueueController.h"
#include "search/DeepLookupController.h"
#include "ui/search/page/OutlineCVSearchPassword.h"
#include "ui/search/page/OutlineCVSearchStatus.h"
#include "ui/search/page/OutlineCVSearchSubject.h"
#include "ui/search/page/OutlineRowViewSearch.h"
#include "ui/search/page/OutlineViewSearchModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

namespace {

// Settings key holding the sort descriptor as "<sort key> ascending|descending".
const QString kSortKey = QStringLiteral("deeplookupSortDescriptor");
// Settings key holding the header's saved state as base64 text.
const QString kHeaderKey = QStringLiteral("OutlineViewDeepLookup_v2");

} // namespace

OutlineViewSearch::OutlineViewSearch(QWidget* parent)
    : QTreeView(parent),
      model_(new OutlineViewSearchModel(this)),
      subjectDelegate_(new OutlineCVSearchSubject(this)),
      statusDelegate_(new OutlineCVSearchStatus(this)),
      passwordDelegate_(new OutlineCVSearchPassword(this)),
      rowView_(new OutlineRowViewSearch(this))
{
    setObjectName(QStringLiteral("outLineViewSearch"));
    setModel(model_);
    setUniformRowHeights(true);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Double-click runs enterKeyPressed instead of toggling expansion.
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setSortingEnabled(false);
    setItemDelegateForColumn(OutlineViewSearchModel::SubjectColumn, subjectDelegate_);
    setItemDelegateForColumn(OutlineViewSearchModel::StatusColumn, statusDelegate_);
    setItemDelegateForColumn(OutlineViewSearchModel::PasswordColumn, passwordDelegate_);
    // Tracking is needed so mouseMoveEvent sees moves with no button held, which drives the hover
    // row.
    setMouseTracking(true);
    // Selected rows take the row view's colours where the settings give them.
    QPalette pal = palette();
    // Colours the settings leave invalid keep the palette's default highlight.
    if (rowView_->highLightColor().isValid()) pal.setColor(QPalette::Active, QPalette::Highlight, rowView_->highLightColor());
    if (rowView_->highLightInactiveColor().isValid())
        pal.setColor(QPalette::Inactive, QPalette::Highlight, rowView_->highLightInactiveColor());
    setPalette(pal);
    connect(rowView_, &OutlineRowViewSearch::needsDisplay, viewport(), qOverload<>(&QWidget::update));
    // Puts the indentation and disclosure button in the Subject column rather than the first one.
    setTreePosition(OutlineViewSearchModel::SubjectColumn);
    setIconSize(QSize(14, 14));

    QHeaderView* h = header();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(22);
    h->resizeSection(OutlineViewSearchModel::NewOldColumn, 24);
    h->resizeSection(OutlineViewSearchModel::PasswordColumn, 24);
    // These widths are defaults; a saved header state read just below replaces them.
    h->resizeSection(OutlineViewSearchModel::SubjectColumn, 460);
    h->resizeSection(OutlineViewSearchModel::StatusColumn, 190);
    h->resizeSection(OutlineViewSearchModel::SizeColumn, 80);
    h->resizeSection(OutlineViewSearchModel::AgeColumn, 80);
    h->resizeSection(OutlineViewSearchModel::PosterColumn, 150);
    h->setSectionResizeMode(OutlineViewSearchModel::GroupsColumn, QHeaderView::Stretch);
    // saveHeaderState returns while this flag is set.
    restoringHeader_ = true;
    const QByteArray state = QByteArray::fromBase64(UserDefaults::standard().stringForKey(kHeaderKey).toLatin1());
    // A missing or empty saved state leaves the default widths.
    if (!state.isEmpty()) h->restoreState(state);
    restoringHeader_ = false;
    loadLastUsedSortDescriptor();

    // Each change of the sort column or order re-sorts the results and saves the new descriptor.
    connect(h, &QHeaderView::sortIndicatorChanged, this, [this] { sortData(); });
    connect(h, &QHeaderView::sectionResized, this, [this] { saveHeaderState(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { saveHeaderState(); });
    connect(this, &QTreeView::expanded, this, &OutlineViewSearch::itemWillExpand);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { enterKeyPressed(); });
    connect(subjectDelegate_, &OutlineCVSearchSubject::checkboxClicked, this, &OutlineViewSearch::checkboxClicked);
    // New results may share numbers with old ones, so the record of file lists already asked for
    // is cleared.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        filelistAsked_.clear();
        updatePolledRange();
    });
    connect(model_, &QAbstractItemModel::layoutChanged, this, &OutlineViewSearch::updatePolledRange);
}

OutlineViewSearch::~OutlineViewSearch() = default;

DeepLookupController* OutlineViewSearch::deepLookupController() const
{
    return model_->deepLookupController();
}

void OutlineViewSearch::setDeepLookupController(DeepLookupController* controller)
{
    model_->setDeepLookupController(controller);
}

void OutlineViewSearch::setResults(const QList<QueuePtr>& results)
{
    model_->setResults(results);
}

void OutlineViewSearch::reloadItem(const QueuePtr& item)
{
    model_->reloadItem(item);
}

void OutlineViewSearch::sortData()
{
    const int column = header()->sortIndicatorSection();
    // No valid sort column, as when the indicator is cleared (-1), only reloads the rows and saves
    // nothing.
    if (column < 0 || column >= OutlineViewSearchModel::ColumnCount) {
        model_->reloadAll();
        return;
    }
    model_->sortResults(column, header()->sortIndicatorOrder());
    saveLastUsedSortDescriptor();
}

void OutlineViewSearch::loadLastUsedSortDescriptor()
{
    // Stored as "<key> ascending" or "<key> descending".
    const QStringList parts = UserDefaults::standard().stringForKey(kSortKey).split(QLatin1Char(' '));
    // "title descending" gives the Subject column, descending. Strings with other than two words,
    // or an unknown key, fall back below.
    int column = parts.size() == 2 ? OutlineViewSearchModel::columnForSortKey(parts[0]) : -1;
    Qt::SortOrder order = parts.value(1) == QLatin1String("descending") ? Qt::DescendingOrder : Qt::AscendingOrder;
    // parts[1] is read only when the list has exactly two entries, because column is -1 otherwise
    // and the test stops there.
    if (column < 0 || (parts[1] != QLatin1String("ascending") && parts[1] != QLatin1String("descending"))) {
        column = OutlineViewSearchModel::SubjectColumn;
        order = Qt::AscendingOrder;
    }
    // Signals are blocked so setting the indicator neither sorts nor saves.
    const QSignalBlocker blocker(header());
    header()->setSortIndicator(column, order);
}

void OutlineViewSearch::saveLastUsedSortDescriptor() const
{
    const int column = header()->sortIndicatorSection();
    const QString key = OutlineViewSearchModel::sortKeyForColumn(column);
    if (key.isEmpty()) return;
    // setString takes the value first and the key second.
    UserDefaults::standard().setString(
        key + (header()->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral(" ascending")
                                                                    : QStringLiteral(" descending")),
        kSortKey);
}

void OutlineViewSearch::saveHeaderState() const
{
    if (restoringHeader_) return;
    UserDefaults::standard().setString(QString::fromLatin1(header()->saveState().toBase64()), kHeaderKey);
}

QList<QueuePtr> OutlineViewSearch::getSelectedObjects() const
{
    // selectedRows gives one index per row in column 0, in selection order, which is why they are
    // sorted by screen position.
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // In row order as shown: a result before its parts.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    QList<QueuePtr> items;
    for (const QModelIndex& i : rows)
        if (const QueuePtr item = model_->itemAt(i)) items << item;
    return items;
}

QueuePtr OutlineViewSearch::getObjectForQidnr(qint64 qidnr) const
{
    return model_->objectForQidnr(qidnr);
}

QueueController* OutlineViewSearch::scheduler() const
{
    DeepLookupController* dl = deepLookupController();
    // Null when no deep lookup controller is set, which turns the checkbox handlers into no-ops.
    return dl ? dl->queueController() : nullptr;
}

void OutlineViewSearch::checkboxStateChangedForQueue(const QueuePtr& item)
{
    // A request set made for this single change; the overload below takes one shared by a whole
    // command.
    FilepartRequests requests(scheduler());
    checkboxStateChangedForQueue(item, requests);
}

void OutlineViewSearch::checkboxStateChangedForQueue(const QueuePtr& item, FilepartRequests& requests)
{
    if (!item) return;
    QueueController* qc = scheduler();
    // Without a scheduler the change is neither passed on nor redrawn, though the item's checkbox
    // may already be set.
    if (!qc) return;
    if (item->isFilepart())
        requests.clicked(item);
    else
        qc->dpRootQueueObjectCheckBoxClicked(item);
    // A part's result is reloaded first so its summary matches its parts; for a result both calls
    // reload the same row.
    reloadItem(item->isFilepart() ? item->queue() : item);
    reloadItem(item);
}

void OutlineViewSearch::checkboxClicked(qint64 qidnr, qint64 newState)
{
    const QueuePtr item = getObjectForQidnr(qidnr);
    if (!item) return;
    // The tip is offered only when turning the box on for a single-file result or a part, before
    // the new state is stored.
    if (newState == 1 && (item->totalfiles() == 1 || item->isFilepart())) showDialogDoubleClick();
    // The new state is stored on the item before the scheduler sees it.
    item->setCheckbox(newState);
    checkboxStateChangedForQueue(item);
}

void OutlineViewSearch::pwdButtonClicked(qint64 qidnr)
{
    const QueuePtr item = getObjectForQidnr(qidnr);
    if (!item) return;
    // The password sheet is asked for through a notification carrying a one-item list under
    // "queuearray".
    NotificationHub::defaultCenter().post(QStringLiteral("ShowPasswordSheetForQueueArray"), this,
                                          {{QStringLiteral("queuearray"), QVariant::fromValue(QList<QueuePtr>{item})}});
}

void OutlineViewSearch::tickAndQueue(const QueuePtr& item, FilepartRequests& requests)
{
    if (item->isFilepart()) {
        // Refused, it keeps the tick it had.
        requests.set(item, 1);
        reloadItem(item->queue());
        reloadItem(item);
        return;
    }
    // A result is ticked directly and handed on; a part goes through the request set, which
    // decides its tick.
    item->setCheckbox(1);
    checkboxStateChangedForQueue(item, requests);
}

void OutlineViewSearch::cmdDKeyPressed()
{
    // One request set serves every selected item, so a refusal is reported once for the command.
    FilepartRequests requests(scheduler());
    for (const QueuePtr& item : getSelectedObjects())
        tickAndQueue(item, requests);
}

void OutlineViewSearch::enterKeyPressed()
{
    const QList<QueuePtr> selected = getSelectedObjects();
    if (selected.isEmpty()) return;
    // With executeDoubleClick off, Enter and double-click only tick and queue.
    const bool execute = UserDefaults::standard().boolForKey(QStringLiteral("executeDoubleClick"));
    FilepartRequests requests(scheduler());
    for (const QueuePtr& item : selected) {
        if (!execute) {
            tickAndQueue(item, requests);
            continue;
        }
        QueuePtr file;
        // The file to launch is the part itself, or the only part of a single-file result; other
        // results are just ticked.
        if (item->isFilepart())
            file = item;
        else if (item->totalfiles() == 1)
            file = item->fileparts().value(0);
        if (!file) {
            tickAndQueue(item, requests);
            continue;
        }
        // Opened where it is now, as the files pane opens it.
        if (requests.openWhereItIs(file)) continue;
        // The file is marked to open once downloaded and its row is queued. For a single-file
        // result the part gets the flag and the result is ticked.
        file->setExecute(true);
        tickAndQueue(item, requests);
    }
}

void OutlineViewSearch::showDialogDoubleClick()
{
    UserDefaults& d = UserDefaults::standard();
    // Shown at most once per view, and only while both the tip and launch-on-double-click settings
    // are on.
    if (dialogDoubleClickShown_ || !d.boolForKey(QStringLiteral("showDialogDoubleClick")) ||
        !d.boolForKey(QStringLiteral("executeDoubleClick")))
        return;
    dialogDoubleClickShown_ = true;
    // A true answer means the user chose not to see it again, so the setting is turned off.
    if (DialogBoxes::alertBoxDefaultWithNotShowAgain(
            QStringLiteral("Tip: Double-click to download and launch"),
            QStringLiteral("When you double-click or press enter on an article then it will be launched after it is "
                           "downloaded.\n\nExample: When you double-click on a jpg article, the jpg picture will be "
                           "shown when downloaded.")))
        d.setBool(false, QStringLiteral("showDialogDoubleClick"));
}

void OutlineViewSearch::itemWillExpand(const QModelIndex& index)
{
    const QueuePtr item = model_->itemAt(index);
    // Parts, results whose parts are already known, and results already asked for are skipped.
    if (!item || item->isFilepart() || item->filepartCount() > 0 || filelistAsked_.contains(item->qidnr())) return;
    filelistAsked_.insert(item->qidnr());
    DeepLookupController* dl = deepLookupController();
    // The request goes through the queue controller; without one, nothing is asked, yet the number
    // stays recorded.
    if (QueueController* qc = dl ? dl->queueController() : nullptr) qc->getFilelistForDPQueue(item);
}

void OutlineViewSearch::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+D counts only with Control alone held; Enter and Return need Control not held, so
    // Shift+Enter still opens.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_D) {
        cmdDKeyPressed();
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)) {
        enterKeyPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void OutlineViewSearch::mouseReleaseEvent(QMouseEvent* event)
{
    // The index is taken before the base class handles the release, from the release position.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || index.column() != OutlineViewSearchModel::PasswordColumn) return;
    // Only a released left click on a password-protected row opens the password sheet.
    if (const QueuePtr item = model_->itemAt(index); item && item->hasPassword()) pwdButtonClicked(item->qidnr());
}

void OutlineViewSearch::paintEvent(QPaintEvent* event)
{
    // Settings are read again on every paint so highlight changes show without a notification.
    subjectDelegate_->readHighlightSettings();
    QTreeView::paintEvent(event);
}

// The row's state colour (or the selection's), its separator and the hover
// darkening span the whole row, indentation included.
void OutlineViewSearch::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Row background is painted first; the base class then draws the cells over it.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const bool emphasized = hasFocus() && isActiveWindow();
    rowView_->drawRow(*painter, option.rect, index.data(OutlineViewSearchModel::RowColorRole).value<QColor>(),
                      selected, emphasized, hoveredRow_.isValid() && hoveredRow_ == index.siblingAtColumn(0));
    QTreeView::drawRow(painter, option, index);
}

void OutlineViewSearch::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // A result with files carries the disclosure button; its files none.
    if (!model_->hasChildren(index)) return;
    // The button takes the last indentation-wide slice of the branch area, right next to the row's
    // content.
    const QRect own(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    disclosure_.draw(*painter, own, isExpanded(index));
}

void OutlineViewSearch::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    const QModelIndex row = indexAt(event->position().toPoint()).siblingAtColumn(0);
    if (row == hoveredRow_) return;
    const QModelIndex before = hoveredRow_;
    hoveredRow_ = row;
    // Both rows are widened by 10000 px each way so the hover fill is redrawn across the whole
    // row, indentation included.
    if (before.isValid()) viewport()->update(visualRect(before).adjusted(-10000, 0, 10000, 0));
    if (row.isValid()) viewport()->update(visualRect(row).adjusted(-10000, 0, 10000, 0));
}

void OutlineViewSearch::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    hoveredRow_ = QModelIndex();
    // Leaving the widget clears the hover and repaints everything.
    viewport()->update();
}

void OutlineViewSearch::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    updatePolledRange();
}

void OutlineViewSearch::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    updatePolledRange();
}

// Only the results on screen are looked at for engine changes.
void OutlineViewSearch::updatePolledRange()
{
    // A part maps to its result's row, since the poller counts top-level rows only.
    const auto topLevelRow = [this](const QModelIndex& i) {
        return i.parent().isValid() ? i.parent().row() : i.row();
    };
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (!top.isValid()) {
        // With no row at the top, as for an empty list, the range 0 to -1 is empty.
        model_->poller().setRange(0, -1);
        return;
    }
    QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 2));
    // When the rows end above the viewport bottom, polling runs to the last result. A part of
    // result 4 at the top and result 9 at the bottom give the range 4 to 9.
    const int last = bottom.isValid() ? topLevelRow(bottom) : model_->rowCount() - 1;
    model_->poller().setRange(topLevelRow(top), last);
}
