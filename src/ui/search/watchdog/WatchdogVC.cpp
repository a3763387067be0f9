/*
 * Builds the Watchdog page and routes its commands. A title bar of buttons sits above two nested
 * splitters: the outer one holds the inner one above the log table, and the inner one holds the
 * entry table beside the history table. Buttons, menu items and the Return and Delete keys all act
 * on the entries that selectedEntries() gives and hand the work to the WatchdogController. The
 * history table follows the lowest selected entry row and is reloaded when a notification names
 * that entry. Button and menu enabled states are recomputed from the selection count, and the two
 * side panes collapse and expand with their sizes kept in UserDefaults.
 */
#include "ui/search/watchdog/WatchdogVC.h"

#include "controls/ButtonCellTBDark.h"
#include "controls/ContextMenuRows.h"
#include "controls/TableRowViewDefault.h"
#include "controls/ViewTitleBarMain.h"
#include "core/DialogBoxes.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "search/WatchdogController.h"
#include "ui/search/watchdog/SplitViewWatchdogHistory.h"
#include "ui/search/watchdog/SplitViewWatchdogLog.h"
#include "ui/search/watchdog/TableRowViewWatchdog.h"
#include "ui/search/watchdog/TableViewWatchdog.h"
#include "ui/search/watchdog/WatchdogHistoryTableModel.h"
#include "ui/search/watchdog/WatchdogLogTableModel.h"
#include "ui/search/watchdog/WatchdogTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names of the notifications this page observes; kAskRemove is the defaults key that, while true,
// makes removal ask for confirmation first.
const QString kUpdateHistory = QStringLiteral("UpdateHistoryTableviewForWatchdogNotification");
const QString kUpdateLog = QStringLiteral("UpdateLogTableviewForWatchdogNotification");
const QString kAskRemove = QStringLiteral("showDialogRemoveWatchdogEntries");

// Builds the history and log tables: whole-row selection, no grid, no vertical header, 22-point
// rows and a last column that stretches unless the caller overrides it.
QTableView* makePlainTable(const QString& name, QWidget* parent, QAbstractItemDelegate* rows)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    // A view does not own its delegate, so reparenting it to the table makes it die with the
    // table.
    rows->setParent(table);
    table->setItemDelegate(rows);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

// The rows a command acts on, as ContextMenuRows derives them from the table's selection model and
// the given clicked row.
QList<int> targetedRows(const QTableView* table, int clickedRow)
{
    return ContextMenuRows::targeted(table->selectionModel(), clickedRow);
}

} // namespace

// The interface must exist before the observers are added, because their handlers use the models
// and tables; the buttons then start disabled because nothing is selected yet.
WatchdogVC::WatchdogVC(WatchdogController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("WatchdogVC"));
    buildInterface();
    NotificationHub& hub = NotificationHub::defaultCenter();
    // The entry arrives in userInfo under "watchdog"; if that value is missing, a null WatchdogPtr
    // results and the history table is cleared.
    hub.addObserver(kUpdateHistory, this, [this](const Notification& n) {
        updateHistoryTableviewForWatchdog(n.userInfo.value(QStringLiteral("watchdog")).value<WatchdogPtr>());
    });
    hub.addObserver(kUpdateLog, this, [this](const Notification&) { logNotified(); });
    changeTitleBarButtonsStateTo(false);
}

// Removing the observer keeps the handlers, which capture this, from running after the page is
// destroyed.
WatchdogVC::~WatchdogVC()
{
    NotificationHub::defaultCenter().removeObserver(this);
}

QPushButton* WatchdogVC::makeButton(const QString& name, const QString& title, const QString& tip)
{
    // The same dark title-bar buttons as the queue page, so the pages read as one program.
    auto* b = new ButtonCellTBDark(this);
    b->setText(title);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

// The history and log tables and models are created here; the entry table is a TableViewWatchdog
// that gets the controller and supplies its own model.
void WatchdogVC::buildInterface()
{
    auto* titleBar = new ViewTitleBarMain(this);
    titleBar->setObjectName(QStringLiteral("viewTitleBar"));
    titleBar->setFixedHeight(40);
    auto* title = new QLabel(QStringLiteral("Watchdog"), titleBar);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(tp);

    QPushButton* btnAdd = makeButton(QStringLiteral("btnAdd"), QStringLiteral("Add"),
                                     QStringLiteral("Add a new Watchdog entry"));
    btnRemove_ = makeButton(QStringLiteral("btnRemove"), QStringLiteral("Remove"),
                            QStringLiteral("Remove the selected entries"));
    btnEdit_ = makeButton(QStringLiteral("btnEdit"), QStringLiteral("Edit"),
                          QStringLiteral("Edit the selected entry"));
    btnPause_ = makeButton(QStringLiteral("btnPause"), QStringLiteral("Pause"),
                           QStringLiteral("Pause the selected entries"));
    btnResume_ = makeButton(QStringLiteral("btnResume"), QStringLiteral("Resume"),
                            QStringLiteral("Resume the selected entries"));
    btnSearchNow_ = makeButton(QStringLiteral("btnSearchNow"), QStringLiteral("Search now"),
                               QStringLiteral("Search the selected entries now"));
    QPushButton* btnHistory = makeButton(QStringLiteral("btnToggleRightPanel"), QStringLiteral("History"),
                                         QStringLiteral("Show or hide the matches of the selected entry"));
    QPushButton* btnLog = makeButton(QStringLiteral("btnToggleBottomPanel"), QStringLiteral("Log"),
                                     QStringLiteral("Show or hide the Watchdog log"));
    QPushButton* btnHelp = makeButton(QStringLiteral("btnHelp"), QStringLiteral("?"), QStringLiteral("Help"));
    connect(btnAdd, &QPushButton::clicked, this, &WatchdogVC::addEntry);
    connect(btnRemove_, &QPushButton::clicked, this, &WatchdogVC::removeEntry);
    connect(btnEdit_, &QPushButton::clicked, this, &WatchdogVC::editFirstSelected);
    connect(btnPause_, &QPushButton::clicked, this, &WatchdogVC::deactivateEntries);
    connect(btnResume_, &QPushButton::clicked, this, &WatchdogVC::activateEntries);
    connect(btnSearchNow_, &QPushButton::clicked, this, &WatchdogVC::searchNowRequest);
    connect(btnHistory, &QPushButton::clicked, this, &WatchdogVC::toggleSplitViewHistory);
    connect(btnLog, &QPushButton::clicked, this, &WatchdogVC::toggleSplitViewLog);
    connect(btnHelp, &QPushButton::clicked, this, &WatchdogVC::helpButtonClicked);

    auto* bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(10, 7, 6, 8);
    bar->setSpacing(6);
    bar->addWidget(title);
    bar->addSpacing(12);
    // Entry commands come first, after the title; the stretch pushes the pane toggles and Help to
    // the right edge.
    for (QPushButton* b : {btnAdd, btnEdit_, btnRemove_, btnPause_, btnResume_, btnSearchNow_})
        bar->addWidget(b);
    bar->addStretch(1);
    for (QPushButton* b : {btnHistory, btnLog, btnHelp})
        bar->addWidget(b);

    tableViewWatchdog_ = new TableViewWatchdog(controller_, this);
    tableViewWatchdogHistory_ =
        makePlainTable(QStringLiteral("tableViewWatchdogHistory"), this, new TableRowViewWatchdog);
    historyModel_ = new WatchdogHistoryTableModel(this);
    tableViewWatchdogHistory_->setModel(historyModel_);
    // The match's name takes what the narrow pane has left.
    tableViewWatchdogHistory_->horizontalHeader()->setStretchLastSection(false);
    tableViewWatchdogHistory_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tableViewWatchdogHistory_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tableViewWatchdogHistory_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    QPalette hp = tableViewWatchdogHistory_->palette();
    // A light grey base sets the history pane apart from the white entry table beside it.
    hp.setColor(QPalette::Base, QColor::fromRgbF(0.933f, 0.933f, 0.933f));
    tableViewWatchdogHistory_->setPalette(hp);
    tableViewWatchdogLog_ =
        makePlainTable(QStringLiteral("tableViewWatchdogLog"), this, new TableRowViewDefault);
    logModel_ = new WatchdogLogTableModel(controller_, this);
    tableViewWatchdogLog_->setModel(logModel_);
    // The log is read, never acted on row by row.
    tableViewWatchdogLog_->setSelectionMode(QAbstractItemView::NoSelection);
    // The first two log columns get fixed widths; the last one still stretches, as set in
    // makePlainTable.
    tableViewWatchdogLog_->setColumnWidth(0, 150);
    tableViewWatchdogLog_->setColumnWidth(1, 200);

    splitViewWatchdogHistory_ = new SplitViewWatchdogHistory(this);
    splitViewWatchdogHistory_->addWidget(tableViewWatchdog_);
    splitViewWatchdogHistory_->addWidget(tableViewWatchdogHistory_);
    // When the window is resized, the entry table takes the change and the history pane keeps its
    // width; the same holds for the log below.
    splitViewWatchdogHistory_->setStretchFactor(0, 1);
    splitViewWatchdogHistory_->setStretchFactor(1, 0);
    // A double-click on the divider always collapses the history pane and never expands it, saving
    // its width first, as the toggle does.
    connect(splitViewWatchdogHistory_, &SplitViewCollapsible::doubleClickedDivider, this, [this] {
        collapsePane(splitViewWatchdogHistory_, SplitViewWatchdogHistory::restorePositionKey());
    });
    splitViewWatchdogLog_ = new SplitViewWatchdogLog(this);
    splitViewWatchdogLog_->addWidget(splitViewWatchdogHistory_);
    splitViewWatchdogLog_->addWidget(tableViewWatchdogLog_);
    splitViewWatchdogLog_->setStretchFactor(0, 1);
    splitViewWatchdogLog_->setStretchFactor(1, 0);
    // One frame around the three tables: inside it the 1-point dividers
    // alone part them.
    for (QTableView* t : {static_cast<QTableView*>(tableViewWatchdog_), tableViewWatchdogHistory_,
                          tableViewWatchdogLog_})
        t->setFrameShape(QFrame::NoFrame);
    splitViewWatchdogLog_->setFrameShape(QFrame::StyledPanel);
    // Both panes start closed; their toggles open them.
    splitViewWatchdogHistory_->setSizes({1, 0});
    // Sizes of {1, 0} give the first pane all the space, which leaves the second one collapsed.
    splitViewWatchdogLog_->setSizes({1, 0});

    auto* content = new QVBoxLayout;
    content->setContentsMargins(6, 6, 6, 6);
    content->addWidget(splitViewWatchdogLog_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addLayout(content, 1);

    // Menus.
    menuWatchdog_ = new QMenu(this);
    menuWatchdog_->setObjectName(QStringLiteral("menuWatchdog"));
    mnuItemAdd_ = menuWatchdog_->addAction(QStringLiteral("Add new entry"), this, &WatchdogVC::addEntry);
    mnuItemEdit_ =
        menuWatchdog_->addAction(QStringLiteral("Edit entry"), this, &WatchdogVC::editFirstSelected);
    mnuItemRemove_ = menuWatchdog_->addAction(QStringLiteral("Remove"), this, &WatchdogVC::removeEntry);
    menuWatchdog_->addSeparator();
    mnuItemPause_ = menuWatchdog_->addAction(QStringLiteral("Pause"), this, &WatchdogVC::deactivateEntries);
    mnuItemResume_ = menuWatchdog_->addAction(QStringLiteral("Resume"), this, &WatchdogVC::activateEntries);
    mnuItemSearchNow_ =
        menuWatchdog_->addAction(QStringLiteral("Search now"), this, &WatchdogVC::searchNowRequest);
    mnuItemAdd_->setObjectName(QStringLiteral("mnuItemAdd"));
    mnuItemEdit_->setObjectName(QStringLiteral("mnuItemEdit"));
    mnuItemRemove_->setObjectName(QStringLiteral("mnuItemRemove"));
    mnuItemPause_->setObjectName(QStringLiteral("mnuItemPause"));
    mnuItemResume_->setObjectName(QStringLiteral("mnuItemResume"));
    mnuItemSearchNow_->setObjectName(QStringLiteral("mnuItemSearchNow"));
    // States are set just before the menu opens and corrected after it closes, because a
    // right-click can target a row that is not selected.
    tableViewWatchdog_->setContextMenuRunner([this](const QPoint& at) {
        menuWillOpenWatchdog();
        menuWatchdog_->exec(at);
        menuDidCloseWatchdog();
    });

    menuHistory_ = new QMenu(this);
    menuHistory_->setObjectName(QStringLiteral("menuHistory"));
    mnuItemRemoveHistorySelection_ = menuHistory_->addAction(QStringLiteral("Remove selected"), this,
                                                             &WatchdogVC::removeSelectedHistoryEntries);
    mnuItemRemoveHistoryAll_ =
        menuHistory_->addAction(QStringLiteral("Remove all"), this, &WatchdogVC::removeAllHistoryEntries);
    mnuItemRemoveHistorySelection_->setObjectName(QStringLiteral("mnuItemRemoveHistorySelection"));
    mnuItemRemoveHistoryAll_->setObjectName(QStringLiteral("mnuItemRemoveHistoryAll"));
    tableViewWatchdogHistory_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives pos in viewport coordinates, while exec needs a global screen position.
    connect(tableViewWatchdogHistory_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        menuWillOpenHistory();
        menuHistory_->exec(tableViewWatchdogHistory_->viewport()->mapToGlobal(pos));
    });

    menuLog_ = new QMenu(this);
    menuLog_->addAction(QStringLiteral("Clear log"), this, &WatchdogVC::clearWatchdogLog)
        ->setObjectName(QStringLiteral("mnuItemClearLog"));
    tableViewWatchdogLog_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableViewWatchdogLog_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The log menu has one item and needs no enabled-state update before it opens.
        menuLog_->exec(tableViewWatchdogLog_->viewport()->mapToGlobal(pos));
    });

    // Keys: Return edits, Delete removes, as the buttons do.
    connect(tableViewWatchdog_, &TableViewWatchdog::editKeyPressed, this, &WatchdogVC::editFirstSelected);
    connect(tableViewWatchdog_, &TableViewWatchdog::deleteKeyPressed, this, &WatchdogVC::removeEntry);
    // The index the signal carries is dropped; the edit goes to the first targeted entry.
    connect(tableViewWatchdog_, &QAbstractItemView::doubleClicked, this, &WatchdogVC::editFirstSelected);
    connect(tableViewWatchdog_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WatchdogVC::entrySelectionChanged);
    // Keeps the history menu's Remove selected item in step with the selection before that menu
    // opens.
    connect(tableViewWatchdogHistory_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WatchdogVC::menuWillOpenHistory);
}

const QList<WatchdogHistoryObj>& WatchdogVC::watchdogHistoryArray() const
{
    return historyModel_->rows();
}

// Targeted rows for which the model yields no entry are skipped, so the list can be shorter than
// the row list.
QList<WatchdogPtr> WatchdogVC::selectedEntries() const
{
    QList<WatchdogPtr> entries;
    for (int row : targetedRows(tableViewWatchdog_, tableViewWatchdog_->clickedRow()))
        if (WatchdogPtr e = tableViewWatchdog_->watchdogModel()->entryAt(row)) entries.append(e);
    return entries;
}

// The first targeted entry, or null when no row is targeted.
WatchdogPtr WatchdogVC::firstSelectedEntry() const
{
    const QList<WatchdogPtr> entries = selectedEntries();
    return entries.isEmpty() ? nullptr : entries.first();
}

// ---- commands

void WatchdogVC::addEntry()
{
    // A null entry opens the edit window with no entry to edit, which is how a new entry is added.
    if (controller_) controller_->showWatchdogEditWindow(nullptr);
}

// Does nothing without targeted entries or a controller. While kAskRemove is true it asks first;
// two entries, for example, give "Are you sure to remove 2 entries?".
void WatchdogVC::removeEntry()
{
    const QList<WatchdogPtr> entries = selectedEntries();
    if (entries.isEmpty() || !controller_) return;
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolForKey(kAskRemove)) {
        const qsizetype n = entries.size();
        const int answer = DialogBoxes::alertBoxYesNoWithNotShowAgain(
            QStringLiteral("Are you sure to remove %1 %2?")
                .arg(n)
                .arg(n == 1 ? QStringLiteral("entry") : QStringLiteral("entries")),
            QStringLiteral("This action can not be undone."), false);
        // Answer 1 stops the removal. Answer 2 goes on and switches the question off for later
        // removals; any other answer simply goes on.
        if (answer == 1) return;
        if (answer == 2) defaults.setBool(false, kAskRemove);
    }
    controller_->removeEntries(entries);
    // The removed entry may be the one whose history is shown, so the history is cleared and the
    // enabled states are recomputed for the changed rows.
    updateHistoryTableviewForWatchdog(nullptr);
    menuWillOpenWatchdog();
}

void WatchdogVC::deactivateEntries()
{
    // setActive is called only on entries whose state would change; the same holds in
    // activateEntries.
    for (const WatchdogPtr& e : selectedEntries())
        if (e->active()) e->setActive(false);
}

void WatchdogVC::activateEntries()
{
    for (const WatchdogPtr& e : selectedEntries())
        if (!e->active()) e->setActive(true);
}

void WatchdogVC::editFirstSelected()
{
    // Runs only when an entry is targeted and a controller exists.
    if (const WatchdogPtr e = firstSelectedEntry(); e && controller_) controller_->showWatchdogEditWindow(e);
}

void WatchdogVC::searchNowRequest()
{
    const QList<WatchdogPtr> entries = selectedEntries();
    if (entries.isEmpty() || !controller_) return;
    controller_->searchNowRequest(entries);
    // Clearing the selection emits selectionChanged, which runs entrySelectionChanged and so
    // clears the history and disables the entry buttons.
    tableViewWatchdog_->clearSelection();
}

// The rows are those targeted in the history table, with no clicked row given. They belong to the
// first selected entry and are widened to qsizetype for the controller.
void WatchdogVC::removeSelectedHistoryEntries()
{
    const WatchdogPtr entry = firstSelectedEntry();
    QList<qsizetype> rows;
    for (int row : targetedRows(tableViewWatchdogHistory_, -1))
        rows.append(row);
    if (!entry || rows.isEmpty() || !controller_) return;
    controller_->removeHistoryEntries(rows, entry);
}

// Passes every index of the shown history; three rows, for example, give {0, 1, 2}. It relies on
// the history table showing that entry's rows.
void WatchdogVC::removeAllHistoryEntries()
{
    const WatchdogPtr entry = firstSelectedEntry();
    if (!entry || historyModel_->rows().isEmpty() || !controller_) return;
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < historyModel_->rows().size(); ++i)
        rows.append(i);
    controller_->removeHistoryEntries(rows, entry);
}

void WatchdogVC::clearWatchdogLog()
{
    if (controller_) controller_->clearWatchdogLog();
}

void WatchdogVC::helpButtonClicked()
{
    // Leaves the help window to whoever observes ShowHelpWindowForTopic; kHelpTopic names the
    // topic.
    NotificationHub::defaultCenter().post(QStringLiteral("ShowHelpWindowForTopic"), this,
                                          {{QStringLiteral("topic"), kHelpTopic}});
}

// ---- tables

void WatchdogVC::updateHistoryTableviewForWatchdog(const WatchdogPtr& entry)
{
    if (!entry) {
        historyModel_->setRows({});
        return;
    }
    // Only the shown entry's history is of interest here.
    const QModelIndexList selected = tableViewWatchdog_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : selected)
        first = first < 0 ? i.row() : std::min(first, i.row());
    // A notification about any entry other than the one shown leaves the table as it is.
    if (tableViewWatchdog_->watchdogModel()->entryAt(first) != entry) return;
    historyModel_->setRows(entry->history());
}

void WatchdogVC::entrySelectionChanged()
{
    // Uses the same lowest-row rule as updateHistoryTableviewForWatchdog, so both agree on which
    // entry's history is shown.
    const QModelIndexList selected = tableViewWatchdog_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : selected)
        first = first < 0 ? i.row() : std::min(first, i.row());
    const WatchdogPtr entry = tableViewWatchdog_->watchdogModel()->entryAt(first);
    // When entryAt yields no entry, the history table is cleared.
    if (entry)
        historyModel_->setRows(entry->history());
    else
        updateHistoryTableviewForWatchdog(nullptr);
    // Makes the title bar buttons follow every selection change, not only a menu opening.
    menuWillOpenWatchdog();
}

void WatchdogVC::logNotified()
{
    // The notification's contents are unused; the log model is only told that the log changed.
    logModel_->logChanged();
}

// ---- enabled state

void WatchdogVC::changeTitleBarButtonsStateTo(bool enabled)
{
    // Only the buttons that act on a selection are switched; Add, History, Log and Help stay
    // enabled.
    for (QPushButton* b : {btnRemove_, btnPause_, btnResume_, btnEdit_, btnSearchNow_})
        b->setEnabled(enabled);
}

// Edit needs exactly one targeted entry, while the other commands need at least one. With three
// entries targeted, Edit is off and Remove, Pause, Resume and Search now are on. The buttons, Edit
// included, follow the at-least-one rule.
void WatchdogVC::menuWillOpenWatchdog()
{
    const qsizetype n = selectedEntries().size();
    mnuItemAdd_->setEnabled(true);
    mnuItemEdit_->setEnabled(n == 1);
    for (QAction* a : {mnuItemRemove_, mnuItemSearchNow_, mnuItemPause_, mnuItemResume_})
        a->setEnabled(n >= 1);
    changeTitleBarButtonsStateTo(n >= 1);
}

void WatchdogVC::menuDidCloseWatchdog()
{
    // A right-click on an unselected row enabled the buttons for the menu.
    if (!tableViewWatchdog_->selectionModel()->hasSelection()) changeTitleBarButtonsStateTo(false);
}

// Runs on every history selection change as well as before the history menu opens.
void WatchdogVC::menuWillOpenHistory()
{
    if (!historyModel_->rows().isEmpty()) mnuItemRemoveHistoryAll_->setEnabled(true);
    mnuItemRemoveHistorySelection_->setEnabled(tableViewWatchdogHistory_->selectionModel()->hasSelection());
}

// ---- panes

bool WatchdogVC::historyPaneIsCollapsed() const
{
    // Subview 1 is the side pane: the history table here, and the log table in logPaneIsCollapsed.
    return splitViewWatchdogHistory_->isSubviewCollapsed(1);
}

bool WatchdogVC::logPaneIsCollapsed() const
{
    return splitViewWatchdogLog_->isSubviewCollapsed(1);
}

// The pane size has to be read before the divider moves, since the move takes it to zero.
// synchronize() writes the size to storage at once.
void WatchdogVC::collapsePane(SplitViewCollapsible* split, const QString& key)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setFloat(float(split->paneSize()), key);
    defaults.synchronize();
    // Moving divider 0 to its largest position leaves no room for the second pane.
    split->setPositionOfDividerAtIndex(split->maxPossiblePositionOfDividerAtIndex(0), 0);
}

// Puts divider 0 at max minus the larger of the stored size and minimum, truncating the stored
// float. With max 900, stored 250 and minimum 200, it lands at 650; with nothing stored, it lands
// at 700.
void WatchdogVC::expandPane(SplitViewCollapsible* split, const QString& key, int minimum)
{
    const int stored = int(UserDefaults::standard().floatForKey(key));
    const int max = split->maxPossiblePositionOfDividerAtIndex(0);
    split->setPositionOfDividerAtIndex(max - std::max(minimum, stored), 0);
}

// Toggles on the pane's current collapsed state; a pane that opens again never gets narrower than
// kHistoryMinWidth.
void WatchdogVC::toggleSplitViewHistory()
{
    if (historyPaneIsCollapsed())
        expandPane(splitViewWatchdogHistory_, SplitViewWatchdogHistory::restorePositionKey(),
                   kHistoryMinWidth);
    else
        collapsePane(splitViewWatchdogHistory_, SplitViewWatchdogHistory::restorePositionKey());
}

void WatchdogVC::toggleSplitViewLog()
{
    // Without a stored height the log still opens, at its minimum.
    if (logPaneIsCollapsed())
        expandPane(splitViewWatchdogLog_, SplitViewWatchdogLog::restorePositionKey(), kLogMinHeight);
    else
        collapsePane(splitViewWatchdogLog_, SplitViewWatchdogLog::restorePositionKey());
}
