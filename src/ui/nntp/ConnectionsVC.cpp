/*
 * Shows the lower Connections pane: a title bar with a summary of active servers and open
 * connections and a button that switches connecting on or off, above a table of connections fed by
 * ConnectionsTableModel. Construction only builds the widgets; the controller is set afterwards
 * and hooked up at the first show through viewDidLoad, which also fills the summary and the button
 * state. The pane keeps the model's poller limited to the rows on screen. It recomputes that range
 * on scroll, resize, model reset and show, and clears it when the pane is hidden or empty. The
 * context menu resets the targeted connections or toggles them all through the same title bar
 * button.
 */
#include "ui/nntp/ConnectionsVC.h"

#include "controls/ContextMenuRows.h"
#include "controls/SRGB.h"
#include "controls/ViewTitleBarMain.h"
#include "nntp/ConnectionsController.h"
#include "nntp/TVConnectionsObject.h"
#include "platform/StringFormat.h"
#include "ui/nntp/ButtonCellToggleConnect.h"
#include "ui/nntp/ConnectionsTableModel.h"
#include "ui/nntp/TableRowViewConnections.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

ConnectionsVC::ConnectionsVC(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionsVC"));
    // The lower pane may shrink to the title bar alone.
    setMinimumHeight(1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* titleBar = new ViewTitleBarMain(this);
    titleBar->setFixedHeight(28);
    auto* bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(10, 3, 8, 3);
    auto* title = new QLabel(QStringLiteral("Connections"), titleBar);
    title->setStyleSheet(QStringLiteral("color: #e6e9eb; font-weight: bold;"));
    connectionsInfoTextField_ = new QLabel(titleBar);
    connectionsInfoTextField_->setObjectName(QStringLiteral("connectionsInfoTextField"));
    connectionsInfoTextField_->setStyleSheet(QStringLiteral("color: #e6e9eb;"));
    btnToggleConnections_ = new ButtonCellToggleConnect(titleBar);
    bar->addWidget(title);
    bar->addSpacing(16);
    bar->addWidget(connectionsInfoTextField_);
    bar->addStretch();
    bar->addWidget(btnToggleConnections_);
    root->addWidget(titleBar);

    model_ = new ConnectionsTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("tableViewConnections"));
    tableView_->setModel(model_);
    tableView_->setItemDelegate(new TableRowViewConnections(tableView_));
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setShowGrid(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setWordWrap(false);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = tableView_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // One width per column, in model order; the array must hold at least ColumnCount entries. The
    // title column then stretches to take whatever width is left.
    const int widths[] = {36, 110, 240, 220, 280};
    for (int c = 0; c < ConnectionsTableModel::ColumnCount; ++c)
        tableView_->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(ConnectionsTableModel::TitleColumn, QHeaderView::Stretch);
    // Context menu and resize events arrive at the viewport, not at the table itself, so the
    // filter is installed there; see eventFilter.
    tableView_->viewport()->installEventFilter(this);
    root->addWidget(tableView_, 1);

    contextMenu_ = new QMenu(this);
    QAction* reset = contextMenu_->addAction(QStringLiteral("Reset Connection"));
    reset->setObjectName(QStringLiteral("mnuResetConnections"));
    connect(reset, &QAction::triggered, this, &ConnectionsVC::mnuResetConnectionsClicked);
    QAction* toggle = contextMenu_->addAction(QStringLiteral("Switch All Connections Off/On"));
    toggle->setObjectName(QStringLiteral("menuToggleConnections"));
    connect(toggle, &QAction::triggered, this, &ConnectionsVC::menuToggleConnections);

    connect(btnToggleConnections_, &QAbstractButton::clicked, this, &ConnectionsVC::toggleConnectionsClicked);
    // Scrolling and a model reset both change which rows are in view, so the poller's range is
    // recomputed after each.
    connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ConnectionsVC::updateRefreshRange);
    connect(model_, &QAbstractItemModel::modelReset, this, &ConnectionsVC::updateRefreshRange);
}

ConnectionsVC::~ConnectionsVC() = default;

void ConnectionsVC::setConnectionsController(ConnectionsController* controller)
{
    connectionsController_ = controller;
}

void ConnectionsVC::viewDidLoad()
{
    // The body runs once, at the first show; setConnectionsController must come before that for
    // the controller's signals to be connected.
    if (loaded_) return;
    loaded_ = true;
    QPalette pal = tableView_->palette();
    pal.setColor(QPalette::Base, srgb(0.945, 0.941, 0.941));
    tableView_->setPalette(pal);
    if (!connectionsController_) return;
    connect(connectionsController_, &ConnectionsController::openConnectionsNrChanged, this,
            &ConnectionsVC::updateSummary);
    connect(connectionsController_, &ConnectionsController::serversInUseNrChanged, this,
            &ConnectionsVC::updateSummary);
    model_->setNntpServersController(connectionsController_->nntpServersController());
    // The button shows 1 while the controller connects manually, else 0, and
    // toggleConnectionsClicked keeps it in step afterwards.
    btnToggleConnections_->setState(connectionsController_->manuallyConnect() ? 1 : 0);
    updateSummary();
}

// Example: 1 server and 3 connections read "1 active server   -   3 connections"; 2 servers and 1
// connection read "2 active servers   -   1 connection".
QString ConnectionsVC::summaryText(qint64 serversInUse, qint64 openConnections)
{
    return sformat(u"%ld active %@   -   %ld %@", serversInUse,
                   serversInUse == 1 ? QStringLiteral("server") : QStringLiteral("servers"), openConnections,
                   openConnections == 1 ? QStringLiteral("connection") : QStringLiteral("connections"));
}

void ConnectionsVC::updateSummary()
{
    if (!connectionsController_) return;
    connectionsInfoTextField_->setText(
        summaryText(connectionsController_->serversInUseNr(), connectionsController_->openConnectionsNr()));
}

// Goes through the title bar button, so a menu pick takes the same path as a click:
// toggleConnectionsClicked.
void ConnectionsVC::menuToggleConnections()
{
    btnToggleConnections_->click();
}

void ConnectionsVC::toggleConnectionsClicked()
{
    if (!connectionsController_) return;
    // The state is read back from the controller after the toggle rather than flipped here, so the
    // button always shows what the controller holds.
    connectionsController_->toggleManuallyConnect();
    btnToggleConnections_->setState(connectionsController_->manuallyConnect() ? 1 : 0);
}

QList<int> ConnectionsVC::getSelectedIndexSet() const
{
    return ContextMenuRows::targeted(tableView_->selectionModel(), clickedRow_);
}

void ConnectionsVC::mnuResetConnectionsClicked()
{
    // Rows with no object, or whose object has no server slot, are skipped; the selection is
    // cleared before the controller is asked to reset the collected IDs.
    QList<qint64> ids;
    for (int row : getSelectedIndexSet())
        if (const TVConnectionsObjectPtr object = model_->objectAt(row))
            if (const NNTPServerObjectPtr slot = object->nntpObject()) ids << slot->connectionID();
    tableView_->clearSelection();
    if (connectionsController_) connectionsController_->resetConnections(ids);
}

bool ConnectionsVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableView_->viewport()) {
        if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            // The menu key acts on the selection; a right-click on its row.
            clickedRow_ = menuEvent->reason() == QContextMenuEvent::Keyboard ? -1
                                                                             : tableView_->rowAt(menuEvent->pos().y());
            // exec returns only after the menu closes, so clickedRow_ is seen by
            // getSelectedIndexSet only while the menu runs, and is reset right after.
            contextMenu_->exec(menuEvent->globalPos());
            clickedRow_ = -1;
            // The event is consumed, so the view shows no context menu of its own.
            return true;
        }
        if (event->type() == QEvent::Resize) updateRefreshRange();
    }
    return QWidget::eventFilter(watched, event);
}

// Example: rows 20 px high in a 200 px viewport scrolled down by 100 px give rows 5 to 14; with
// only 3 rows, rowAt at the bottom edge is -1 and the range ends at row 2.
void ConnectionsVC::updateRefreshRange()
{
    const int n = model_->rowCount();
    if (!isVisible() || n == 0) {
        // 0 to -1 is the range handed over whenever no row can be seen: the pane hidden or the
        // model empty.
        model_->poller().setRange(0, -1);
        return;
    }
    const int top = tableView_->rowAt(0);
    const int bottom = tableView_->rowAt(tableView_->viewport()->height() - 1);
    model_->poller().setRange(top < 0 ? 0 : top, bottom < 0 ? n - 1 : bottom);
}

void ConnectionsVC::showEvent(QShowEvent* event)
{
    // viewDidLoad comes first, so the controller is hooked up before the pane appears; the range
    // is computed after the base call, once isVisible is true.
    viewDidLoad();
    QWidget::showEvent(event);
    updateRefreshRange();
}

void ConnectionsVC::hideEvent(QHideEvent* event)
{
    // The range is cleared as the pane hides, as updateRefreshRange does for a pane that is not
    // visible.
    model_->poller().setRange(0, -1);
    QWidget::hideEvent(event);
}
