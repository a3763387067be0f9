/*
 * Shows the shared logger's entries in a filterable table above a news page, with a toolbar and a
 * context menu. The table model mirrors the logger, and a filter proxy fed by the filter field
 * decides which rows show. Selection, copy and delete work on proxy rows mapped back to logger
 * entries. The table syncs with the logger on each appearance, but while hidden only when entries
 * were removed. Auto-scroll keeps the toolbar button and menu item in step and scrolls to the end
 * after each sync while visible.
 */
#include "ui/core/LogVC.h"

#include "controls/SRGB.h"
#include "controls/TVLTextField.h"
#include "controls/TableRowViewDefault.h"
#include "core/Logger.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "ui/core/LogFilterProxyModel.h"
#include "ui/core/LogTableModel.h"
#include "ui/core/WebView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

LogVC::LogVC(QWidget* parent)
    : QWidget(parent), logger_(Logger::shared()), model_(new LogTableModel(logger_, this)),
      arrayControllerLogging_(new LogFilterProxyModel(this))
{
    setObjectName(QStringLiteral("LogVC"));
    // The filter text is matched against type, time and message; the caller column is not
    // searched.
    arrayControllerLogging_->setSearchedColumns(
        {LogTableModel::ColumnType, LogTableModel::ColumnTime, LogTableModel::ColumnMessage});
    arrayControllerLogging_->setSourceModel(model_);

    textFieldFilterLog_ = new TVLTextField(this);
    textFieldFilterLog_->setObjectName(QStringLiteral("textFieldFilterLog"));
    textFieldFilterLog_->setPlaceHolderString(QStringLiteral("Filter"));
    textFieldFilterLog_->setFixedWidth(240);
    textFieldFilterLog_->awakeFromNib();

    buttonAutoScroll_ = new QPushButton(QStringLiteral("Auto Scroll"), this);
    buttonAutoScroll_->setObjectName(QStringLiteral("buttonAutoScroll"));
    buttonAutoScroll_->setCheckable(true);
    buttonAutoScroll_->setAutoDefault(false);
    connect(buttonAutoScroll_, &QPushButton::clicked, this, [this] { btnAutoScrollClicked(); });

    buttonClearLog_ = new QPushButton(QStringLiteral("Clear Log"), this);
    buttonClearLog_->setObjectName(QStringLiteral("buttonClearLog"));
    buttonClearLog_->setAutoDefault(false);
    connect(buttonClearLog_, &QPushButton::clicked, this, [this] { btnClearLogClicked(); });

    tableViewLogging_ = new QTableView(this);
    tableViewLogging_->setObjectName(QStringLiteral("tableViewLogging"));
    tableViewLogging_->setModel(arrayControllerLogging_);
    tableViewLogging_->setItemDelegate(new TableRowViewDefault(tableViewLogging_));
    tableViewLogging_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableViewLogging_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableViewLogging_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableViewLogging_->setShowGrid(false);
    tableViewLogging_->setWordWrap(false);
    tableViewLogging_->setTextElideMode(Qt::ElideRight);
    tableViewLogging_->verticalHeader()->hide();
    // Fixed row heights keep a long log cheap to lay out.
    tableViewLogging_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one line of the table's font plus 4 px.
    tableViewLogging_->verticalHeader()->setDefaultSectionSize(tableViewLogging_->fontMetrics().height() + 4);
    QHeaderView* header = tableViewLogging_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->resizeSection(LogTableModel::ColumnType, 70);
    header->resizeSection(LogTableModel::ColumnTime, 100);
    header->resizeSection(LogTableModel::ColumnCaller, 280);
    // The filter sees the viewport's mouse and context-menu events before the table does; see
    // eventFilter().
    tableViewLogging_->viewport()->installEventFilter(this);

    webView_ = new WebView(this);
    webView_->setObjectName(QStringLiteral("webView"));
    webView_->setLinkPolicy(WebView::LinkPolicy::OpenInBrowser);
    connect(webView_, &WebView::didFailLoad, this,
            [this](const QUrl&, const QString&) { webView_->setPlainText(newsUnavailableText()); });

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->addWidget(textFieldFilterLog_);
    toolbar->addStretch(1);
    toolbar->addWidget(buttonAutoScroll_);
    toolbar->addWidget(buttonClearLog_);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("splitViewLog"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(tableViewLogging_);
    splitter_->addWidget(webView_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(splitter_, 1);

    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("contextMenuLog"));
    mnuItemCopyToClipboard_ = contextMenu_->addAction(QStringLiteral("Copy"));
    mnuItemSelectAll_ = contextMenu_->addAction(QStringLiteral("Select All"));
    contextMenu_->addSeparator();
    mnuItemDeletSelected_ = contextMenu_->addAction(QStringLiteral("Delete Selected"));
    mnuItemClearLog_ = contextMenu_->addAction(QStringLiteral("Clear Log"));
    contextMenu_->addSeparator();
    mnuItemAutoScroll_ = contextMenu_->addAction(QStringLiteral("Auto Scroll"));
    mnuItemAutoScroll_->setCheckable(true);
    connect(mnuItemCopyToClipboard_, &QAction::triggered, this, [this] { menuCopyToClipboardClicked(); });
    connect(mnuItemSelectAll_, &QAction::triggered, this, [this] { menuSelectAllClicked(); });
    connect(mnuItemDeletSelected_, &QAction::triggered, this, [this] { menuDeleteSelectedClicked(); });
    connect(mnuItemClearLog_, &QAction::triggered, this, [this] { menuClearLogClicked(); });
    connect(mnuItemAutoScroll_, &QAction::triggered, this, [this] { menuToggleAutoScrollClicked(); });
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });

    // Runs last, because it touches the model, the filter field and both auto-scroll controls
    // built above.
    viewDidLoad();
}

LogVC::~LogVC()
{
    // The field stops calling back into this object once it is being destroyed.
    textFieldFilterLog_->setDelegate(nullptr);
}

void LogVC::viewDidLoad()
{
    connect(logger_, &Logger::logArrayDidChange, this, &LogVC::logArrayDidChange);
    QPalette p = tableViewLogging_->palette();
    p.setColor(QPalette::Base, srgb(0.945, 0.941, 0.941, 1.0));
    tableViewLogging_->setPalette(p);
    textFieldFilterLog_->setDelegate(this);
    // Auto-scroll starts on, with the button and the menu item checked.
    enableAutoScroll();
}

void LogVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // viewDidAppear() runs once per change from hidden to shown, not for every show event.
    if (!viewIsActive_) viewDidAppear();
}

void LogVC::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The active state ends only when the widget is no longer visible.
    if (viewIsActive_ && !isVisible()) viewDidDisappear();
}

void LogVC::viewDidAppear()
{
    // The news page is fetched again on every appearance.
    loadNewsPageFromWeb();
    rearrangeObjects();
    viewIsActive_ = true;
    if (autoScroll_) scrollToEnd();
}

void LogVC::viewDidDisappear()
{
    viewIsActive_ = false;
}

void LogVC::logArrayDidChange()
{
    // Rows the logger removed are gone at once; the table must not show them
    // even while the page is hidden.
    const bool shrank = logger_->logArray().size() < model_->rowCount();
    // Growth while hidden is left for viewDidAppear(): with a model of 10 rows, a logger at 12
    // waits, while a logger at 8 is synced now.
    if (!viewIsActive_ && !shrank) return;
    rearrangeObjects();
    if (viewIsActive_ && autoScroll_) scrollToEnd();
}

void LogVC::rearrangeObjects()
{
    model_->syncWithLogger();
}

QString LogVC::newsUnavailableText()
{
    return QStringLiteral("The news page is not available right now.");
}

void LogVC::loadNewsPageFromWeb()
{
    const QString address = UserDefaults::standard().stringForKey(QStringLiteral("htmlLinkAppNews"));
    webView_->loadRequest(QUrl(address));
}

void LogVC::toggleAutoScroll()
{
    if (autoScroll_)
        disableAutoScroll();
    else
        enableAutoScroll();
}

void LogVC::enableAutoScroll()
{
    buttonAutoScroll_->setChecked(true);
    mnuItemAutoScroll_->setChecked(true);
    autoScroll_ = true;
    scrollToEnd();
}

void LogVC::disableAutoScroll()
{
    buttonAutoScroll_->setChecked(false);
    mnuItemAutoScroll_->setChecked(false);
    autoScroll_ = false;
}

void LogVC::scrollToEnd()
{
    tableViewLogging_->scrollToBottom();
}

QList<int> LogVC::getSelectedIndexSet() const
{
    QList<int> rows;
    for (const QModelIndex& index : tableViewLogging_->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // clickedRow_ holds a row only while the context menu is open.
    const bool clickedIsValid = clickedRow_ >= 0 && clickedRow_ < arrayControllerLogging_->rowCount();
    // A right-clicked row outside the selection stands alone. With rows 2 and 5 selected, a click
    // on 7 gives {7} and a click on 5 gives {2, 5}. Rows are those of the filter proxy.
    if (clickedIsValid && !rows.contains(clickedRow_)) return {clickedRow_};
    return rows;
}

QList<LogClass> LogVC::getAllSelectedObjectsFromIndexSet(const QList<int>& rows) const
{
    QList<LogClass> entries;
    for (const int row : rows) {
        // Proxy rows are mapped to model rows. An unmapped row asks for -1, and rows without an
        // entry are skipped.
        const QModelIndex source =
            arrayControllerLogging_->mapToSource(arrayControllerLogging_->index(row, 0));
        if (const LogClass* entry = model_->entryAt(source.isValid() ? source.row() : -1))
            entries.append(*entry);
    }
    return entries;
}

std::optional<LogClass> LogVC::getFirstSelectedObject() const
{
    const QList<LogClass> entries = getAllSelectedObjectsFromIndexSet(getSelectedIndexSet());
    if (entries.isEmpty()) return std::nullopt;
    return entries.first();
}

void LogVC::copySelectionToClipboard()
{
    QString text;
    for (const LogClass& entry : getAllSelectedObjectsFromIndexSet(getSelectedIndexSet()))
        text += sformat(u"%@ %@ %@\n", entry.type, entry.time, entry.message);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void LogVC::selectAll()
{
    tableViewLogging_->selectAll();
}

void LogVC::deleteSelected()
{
    // Rows of the filtered arrangement name entries of the logger's list
    // through the proxy.
    QList<int> sourceRows;
    for (const int row : getSelectedIndexSet()) {
        const QModelIndex source =
            arrayControllerLogging_->mapToSource(arrayControllerLogging_->index(row, 0));
        if (source.isValid()) sourceRows.append(source.row());
    }
    if (sourceRows.isEmpty()) return;
    logger_->removeObjects(sourceRows);
}

void LogVC::clearLog()
{
    logger_->removeAllObjects();
}

void LogVC::controlTextDidChange(TVLTextField* field)
{
    (void)field;
    filterTableView();
}

void LogVC::filterTableView()
{
    arrayControllerLogging_->setFilterText(textFieldFilterLog_->stringValue());
}

void LogVC::menuWillOpen()
{
    mnuItemSelectAll_->setEnabled(true);
    mnuItemClearLog_->setEnabled(true);
    // Copy and delete need rows. clickedRow_ is already set when the menu opens, so a
    // right-clicked row counts.
    const bool any = !getSelectedIndexSet().isEmpty();
    mnuItemCopyToClipboard_->setEnabled(any);
    mnuItemDeletSelected_->setEnabled(any);
}

void LogVC::showContextMenu(int row, const QPoint& globalPos)
{
    clickedRow_ = row;
    // exec() blocks until the menu closes, so the clicked row applies only to its actions and is
    // reset afterwards.
    contextMenu_->exec(globalPos);
    clickedRow_ = -1;
}

bool LogVC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != tableViewLogging_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A right click leaves the selection as it is; the menu acts on the
        // clicked row alone when it lies outside the selection.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
        break;
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        const int row =
            e->reason() == QContextMenuEvent::Mouse ? tableViewLogging_->indexAt(e->pos()).row() : -1;
        showContextMenu(row, e->globalPos());
        // Consumed here, so the table never handles it.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
