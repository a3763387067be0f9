/*
 * Runs a separate window that lists the server's newsgroups under a filter field, from which the
 * user picks groups to add to a post. The list lives in NewsgroupTableModel behind a sort-filter
 * proxy, so every view row is mapped back to a source row before the model is touched. On the
 * first show the window centres itself, listens for application termination and, when the list is
 * empty, loads the stored list, offering a refresh from the server if the store has none. A
 * refresh runs in a RefreshGroupsWC sheet whose results replace the list and are saved on a
 * background thread. Add hands the chosen groups to the delegate; every close goes through
 * closeWindow, which closes the sheet first.
 */
#include "ui/nntp/NewsgroupSelectorWC.h"

#include "controls/TVLTextField.h"
#include "controls/TableRowViewDefault.h"
#include "core/DialogBoxes.h"
#include "nntp/DBNewsgroups.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "ui/core/WindowPlacement.h"
#include "ui/nntp/NewsGroupSelectorDelegate.h"
#include "ui/nntp/NewsgroupTableModel.h"
#include "ui/nntp/RefreshGroupsWC.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

NewsgroupSelectorWC::NewsgroupSelectorWC(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("NewsgroupSelectorWC"));
    setWindowTitle(QStringLiteral("Newsgroups"));
    resize(520, 520);

    model_ = new NewsgroupTableModel(this);
    arrayControllerNewsGroups_ = new QSortFilterProxyModel(this);
    arrayControllerNewsGroups_->setSourceModel(model_);
    // Filtering matches a fixed substring of the group name in any case: typing "bin" keeps
    // "alt.binaries.test" and "ALT.BIN".
    arrayControllerNewsGroups_->setFilterKeyColumn(NewsgroupTableModel::NewsgroupColumn);
    arrayControllerNewsGroups_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    filterField_ = new TVLTextField(this);
    filterField_->setObjectName(QStringLiteral("filterField"));
    filterField_->setPlaceHolderString(QStringLiteral("Filter newsgroups"));
    filterField_->awakeFromNib();
    connect(filterField_, &TVLTextField::stringValueChanged, this,
            [this](const QString& text) { arrayControllerNewsGroups_->setFilterFixedString(text); });

    tableViewNewsgroups_ = new QTableView(this);
    tableViewNewsgroups_->setObjectName(QStringLiteral("tableViewNewsgroups"));
    tableViewNewsgroups_->setModel(arrayControllerNewsGroups_);
    tableViewNewsgroups_->setItemDelegate(new TableRowViewDefault(tableViewNewsgroups_));
    tableViewNewsgroups_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableViewNewsgroups_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableViewNewsgroups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableViewNewsgroups_->setShowGrid(false);
    tableViewNewsgroups_->setWordWrap(false);
    tableViewNewsgroups_->verticalHeader()->hide();
    tableViewNewsgroups_->verticalHeader()->setDefaultSectionSize(20);
    tableViewNewsgroups_->horizontalHeader()->setSectionResizeMode(NewsgroupTableModel::NewsgroupColumn,
                                                                   QHeaderView::Stretch);
    tableViewNewsgroups_->horizontalHeader()->setSectionResizeMode(NewsgroupTableModel::ArticlesColumn,
                                                                   QHeaderView::ResizeToContents);
    // The filter sees the table's key presses, so Copy can be taken over; see eventFilter.
    tableViewNewsgroups_->installEventFilter(this);
    // A double-click adds the selection, as the Add button does.
    connect(tableViewNewsgroups_, &QTableView::doubleClicked, this, [this] { btnAddClicked(); });

    buttonRefresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    buttonRefresh_->setObjectName(QStringLiteral("buttonRefresh"));
    buttonRefresh_->setToolTip(QStringLiteral("Download the newsgroup list from the server"));
    connect(buttonRefresh_, &QPushButton::clicked, this, [this] { refreshNewsGroups(); });
    buttonAdd_ = new QPushButton(QStringLiteral("Add"), this);
    buttonAdd_->setObjectName(QStringLiteral("buttonAdd"));
    connect(buttonAdd_, &QPushButton::clicked, this, [this] { btnAddClicked(); });
    buttonClose_ = new QPushButton(QStringLiteral("Close"), this);
    buttonClose_->setObjectName(QStringLiteral("buttonClose"));
    connect(buttonClose_, &QPushButton::clicked, this, [this] { closeWindow(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonRefresh_);
    buttons->addStretch(1);
    buttons->addWidget(buttonClose_);
    buttons->addWidget(buttonAdd_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterField_);
    layout->addWidget(tableViewNewsgroups_, 1);
    layout->addLayout(buttons);
}

NewsgroupSelectorWC::~NewsgroupSelectorWC()
{
    // Unregisters the termination observer, so the hub keeps nothing that points at a destroyed
    // window.
    NotificationHub::defaultCenter().removeObserver(this);
}

const QList<NewsgroupSelectorItem>& NewsgroupSelectorWC::arrayNewsgroups() const
{
    return model_->items();
}

void NewsgroupSelectorWC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The setup runs once, at the first show; later shows only show the window.
    if (!loaded_) {
        loaded_ = true;
        windowDidLoad();
    }
}

void NewsgroupSelectorWC::windowDidLoad()
{
    WindowPlacement::centerWindow(this, kWindowDistance);
    // Held by the queued callbacks: the window may be gone by the time they run, and a null
    // pointer makes them do nothing.
    QPointer<NewsgroupSelectorWC> self(this);
    NotificationHub::defaultCenter().addObserver(QStringLiteral("ApplicationWillTerminate"), this,
                                                 [self](const Notification&) {
                                                     // The close is posted to the main thread rather than
                                                     // run inside the notification.
                                                     Dispatch::onMain([self] {
                                                         if (self) self->closeWindow();
                                                     });
                                                 });
    raise();
    activateWindow();
    // After the window is up: the load may ask a question.
    if (model_->items().isEmpty()) {
        Dispatch::onMain([self] {
            // A window that is already closing skips the load, which could otherwise put a
            // question up over it.
            if (self && !self->windowIsClosing_) self->loadNewsGroupsFromDB();
        });
    }
}

void NewsgroupSelectorWC::loadNewsGroupsFromDB()
{
    // Replaces the list with everything stored; only an empty result leads to the question below.
    model_->setItems(DBNewsgroups().loadAll());
    if (!model_->items().isEmpty()) return;
    QPointer<NewsgroupSelectorWC> self(this);
    const bool yes = DialogBoxes::alertBoxYesNo(QStringLiteral("Your newsgroups list is empty."),
                                                QStringLiteral("Would you like to update the list?"), true);
    // The question runs its own event loop, in which the window can be destroyed or closed, so
    // both are checked again before refreshing.
    if (self && yes && !windowIsClosing_) refreshNewsGroups();
}

void NewsgroupSelectorWC::saveNewsGroupsToDB()
{
    if (model_->items().isEmpty()) return;
    // A copy: the window's list may change while the store writes.
    const QList<NewsgroupSelectorItem> snapshot = model_->items();
    QPointer<NewsgroupSelectorWC> self(this);
    // The store writes on a background thread; the result is signalled back on the main thread,
    // and only if the window still exists.
    Dispatch::global([snapshot, self] {
        const bool saved = DBNewsgroups().saveAll(snapshot);
        Dispatch::onMain([self, saved] {
            if (self) emit self->newsgroupsSaved(saved);
        });
    });
}

void NewsgroupSelectorWC::refreshNewsGroups()
{
    openRefreshGroupsWindow();
}

void NewsgroupSelectorWC::openRefreshGroupsWindow()
{
    // Only one refresh sheet at a time: Refresh while one is open does nothing.
    if (refreshGroupsWC_) return;
    auto* sheet = new RefreshGroupsWC(this);
    sheet->setQueueController(queueController_);
    sheet->setServerID(serverID_);
    sheet->setDelegate(this);
    refreshGroupsWC_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The pointer is cleared only if it still names this handler's sheet, so a late finish of
        // an old sheet cannot forget a newer one.
        if (refreshGroupsWC_ == sheet) refreshGroupsWC_ = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void NewsgroupSelectorWC::newsgroupsReceived(const QList<NewsgroupSelectorItem>& items)
{
    // The received list replaces the current one wholesale and is written to the store straight
    // away.
    model_->setItems(items);
    saveNewsGroupsToDB();
}

QList<NewsgroupSelectorItem> NewsgroupSelectorWC::getSelectedObjects()
{
    QList<NewsgroupSelectorItem> chosen;
    const QModelIndexList rows = tableViewNewsgroups_->selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        // View rows are proxy rows: with a filter active, view row 0 may be source row 40, so each
        // is mapped back before the model is read.
        const int row = arrayControllerNewsGroups_->mapToSource(index).row();
        if (row < 0) continue;
        // Each chosen group is checked in the model before its item is read, so the list handed on
        // carries the check mark.
        model_->setCheckbox(row, true);
        chosen.append(model_->item(row));
    }
    return chosen;
}

void NewsgroupSelectorWC::btnAddClicked()
{
    selectedGroups_ = getSelectedObjects();
    // The selection is cleared after it is read, so the next Add starts from nothing.
    tableViewNewsgroups_->clearSelection();
    addNewsgroupsDelegate(selectedGroups_);
}

void NewsgroupSelectorWC::addNewsgroupsDelegate(const QList<NewsgroupSelectorItem>& items)
{
    if (delegate_) delegate_->addNewsgroup(items);
}

void NewsgroupSelectorWC::copySelectionToClipboard()
{
    const QModelIndexList rows = tableViewNewsgroups_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    QString text;
    for (const QModelIndex& index : rows) {
        const int row = arrayControllerNewsGroups_->mapToSource(index).row();
        if (row < 0) continue;
        const NewsgroupSelectorItem& i = model_->item(row);
        // One line per selected group, name and article count separated by a tab, for example
        // "alt.test\t1200\n".
        text += sformat(u"%@\t%ld\n", i.newsgroup, long(i.articlecount));
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool NewsgroupSelectorWC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableViewNewsgroups_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The table's own copy would put only the current cell there.
        copySelectionToClipboard();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NewsgroupSelectorWC::closeWindow()
{
    // Re-entry guard: close() below sends a close event, whose handler calls back here and returns
    // at this check.
    if (windowIsClosing_) return;
    // The refresh sheet is closed before this window.
    if (refreshGroupsWC_) refreshGroupsWC_->closeWindow();
    windowIsClosing_ = true;
    close();
}

void NewsgroupSelectorWC::closeEvent(QCloseEvent* event)
{
    closeWindow();
    // Every close request is accepted; the window never refuses one.
    event->accept();
}
