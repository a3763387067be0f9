/*
 * Turns the search page's result-tree selection into actions: a context menu whose items are
 * switched on and off, a label of the selected bytes, queueing, passwords, clipboard copies,
 * follow-up searches and NZB export. Every action works on the items from getAllSelectedObjects,
 * so a right-clicked row outside the selection stands in for the selection while its menu is open.
 * The enabling rules live in menuWillOpen, which runs at construction, before each menu opens and
 * when the selection is reported changed. Only one NZB export window exists at a time; it is
 * tracked by a guarded pointer that clears when the window goes away.
 */
#include "ui/search/page/DeepLookupResultActions.h"

#include "controls/TVLTextField.h"
#include "core/DialogBoxes.h"
#include "core/Utils.h"
#include "platform/NotificationHub.h"
#include "queue/FilepartRequests.h"
#include "ui/search/page/DeepLookupResultFilter.h"
#include "ui/search/page/DeepLookupVC.h"
#include "ui/search/page/OutlineViewSearch.h"
#include "ui/search/page/OutlineViewSearchModel.h"
#include "ui/search/tools/NZBExportWC.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include <QSet>

DeepLookupResultActions::DeepLookupResultActions(DeepLookupVC* page) : QObject(page), page_(page)
{
    buildMenu();
    OutlineViewSearch* tree = page_->outLineViewSearch();
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, &DeepLookupResultActions::showMenu);
    // Only posts the notification here; the label and the menu states are refreshed when
    // selectionDidChangeInOutlineViewSearch is called.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [tree] {
        NotificationHub::defaultCenter().post(QStringLiteral("SelectionDidChangeInOutlineViewSearch"), tree, {});
    });
    // A new model resets the selection model: follow the new one.
    connect(tree->resultsModel(), &QAbstractItemModel::modelReset, this,
            [this] { selectionDidChangeInOutlineViewSearch(); });
    // Sets the first enabled states and the old-articles title before any selection or menu
    // exists.
    menuWillOpen();
    updateMenuItemHideOldArticles();
}

DeepLookupResultActions::~DeepLookupResultActions()
{
    // The export window's parent is the page's window, not this object, so it would outlive this
    // object unless deleted here.
    if (nzbExportWC_) delete nzbExportWC_.data();
}

void DeepLookupResultActions::buildMenu()
{
    menu_ = new QMenu(page_);
    menu_->setObjectName(QStringLiteral("outlineViewSearchMenu"));
    // Each handler is connected with this object as its context, so no handler runs after this
    // object is destroyed.
    const auto add = [this](const char* title, auto handler) {
        QAction* a = menu_->addAction(QString::fromLatin1(title));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    menuItemDownload_ = add("Download", [this] { downloadSelection(false); });
    menuItemDownloadFirst_ = add("Download first", [this] { downloadSelection(true); });
    menu_->addSeparator();
    menuItemHideOldArticles_ = add("Hide old articles", [this] { toggleOldArticles(); });
    menuItemSetPassword_ = add("Set password…", [this] { setPasswordForSelection(); });
    menu_->addSeparator();
    menuItemCopySubject_ = add("Copy subject", [this] { copySubjectToClipboard(); });
    menuItemCopyPoster_ = add("Copy poster", [this] { copyPosterToClipboard(); });
    menu_->addSeparator();
    menuItemPostReply_ = add("Post reply…", [this] { page_->openPostMsgWindowAndReplyTo(getFirstSelectedObject()); });
    // Never stored, so menuWillOpen never disables it: a new post needs no chosen row.
    add("Post new message…", [this] { page_->openPostMsgWindowAndReplyTo({}); });
    menu_->addSeparator();
    menuItemMoreFromThisPoster_ = add("More from this poster", [this] { showMoreFromThisPoster(getFirstSelectedObject()); });
    menuItemMoreFromThisNewsgroups_ =
        add("More from these newsgroups", [this] { showMoreFromThisNewsgroups(getFirstSelectedObject()); });
    menu_->addSeparator();
    menuItemSaveAsNZB_ = add("Save as NZB…", [this] { saveAsNZB(); });
    // menuWillOpen may have enabled the main menu's export item for a right-clicked row that is
    // not selected. Once the menu hides, the item goes back to following the real selection.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        // The export item of the main menu follows the selection again.
        if (QAction* exportItem = page_->mnuItemExportNZB();
            exportItem && !page_->outLineViewSearch()->selectionModel()->hasSelection())
            exportItem->setEnabled(false);
    });
}

void DeepLookupResultActions::showMenu(const QPoint& at)
{
    OutlineViewSearch* tree = page_->outLineViewSearch();
    const QModelIndex clicked = tree->indexAt(at);
    // Kept at column 0 because selection checks and item lookups here work by row. A click on
    // empty space leaves it invalid, so the selection applies.
    clickedRow_ = clicked.isValid() ? clicked.siblingAtColumn(0) : QModelIndex();
    menuWillOpen();
    // exec blocks until the menu closes, and any chosen action runs inside it. The clicked row is
    // therefore still set while that action runs, and it is cleared only afterwards.
    menu_->exec(tree->viewport()->mapToGlobal(at));
    clickedRow_ = QModelIndex();
}

QList<QueuePtr> DeepLookupResultActions::getAllSelectedObjects() const
{
    OutlineViewSearch* tree = page_->outLineViewSearch();
    // A right-click inside the selection acts on the whole selection. A click outside it acts on
    // that row alone, or on nothing when the model has no item for it.
    if (clickedRow_.isValid() && !tree->selectionModel()->isRowSelected(clickedRow_.row(), clickedRow_.parent())) {
        const QueuePtr item = tree->resultsModel()->itemAt(clickedRow_);
        return item ? QList<QueuePtr>{item} : QList<QueuePtr>{};
    }
    return tree->getSelectedObjects();
}

QueuePtr DeepLookupResultActions::getFirstSelectedObject() const
{
    // Returns a null pointer when nothing is chosen, so every caller tests the result.
    return getAllSelectedObjects().value(0);
}

void DeepLookupResultActions::selectionDidChangeInOutlineViewSearch()
{
    updateSelectedBytesLabel();
    menuWillOpen();
}

void DeepLookupResultActions::updateSelectedBytesLabel()
{
    const QList<QueuePtr> items = getAllSelectedObjects();
    if (items.isEmpty()) {
        page_->labelSelectedBytes()->clear();
        return;
    }
    // The sizes are summed as a double; 1000 and 500 bytes give " - Selected: 2 items" followed by
    // the formatted 1500 bytes.
    double bytes = 0;
    for (const QueuePtr& item : items) bytes += item->bytes();
    page_->labelSelectedBytes()->setText(QStringLiteral(" - Selected: %1 item%2 (%3)")
                                             .arg(items.size())
                                             .arg(items.size() == 1 ? QString() : QStringLiteral("s"))
                                             .arg(Utils::formatBytes(bytes)));
}

void DeepLookupResultActions::menuWillOpen()
{
    const DeepLookupObjectPtr& current = page_->currentDeepLookupObject();
    // Hiding old articles is only possible for a search with a recorded previous access date of at
    // least 1.
    menuItemHideOldArticles_->setEnabled(current && current->previousAccessDate() >= 1);
    const qsizetype chosen = getAllSelectedObjects().size();
    // Bulk actions need at least one item; the copy, reply and more-from items below need exactly
    // one.
    for (QAction* a : {menuItemDownload_, menuItemDownloadFirst_, menuItemSetPassword_, menuItemSaveAsNZB_})
        a->setEnabled(chosen > 0);
    if (QAction* exportItem = page_->mnuItemExportNZB()) exportItem->setEnabled(chosen > 0);
    for (QAction* a : {menuItemCopySubject_, menuItemCopyPoster_, menuItemPostReply_, menuItemMoreFromThisPoster_,
                       menuItemMoreFromThisNewsgroups_})
        a->setEnabled(chosen == 1);
}

void DeepLookupResultActions::updateMenuItemHideOldArticles()
{
    if (page_->resultFilter().oldArticlesAreHidden()) {
        menuItemHideOldArticles_->setText(QStringLiteral("Show old articles"));
        menuItemHideOldArticles_->setToolTip(QStringLiteral("Show new and old articles"));
    } else {
        menuItemHideOldArticles_->setText(QStringLiteral("Hide old articles"));
        menuItemHideOldArticles_->setToolTip(QStringLiteral("Hide old articles"));
    }
}

void DeepLookupResultActions::toggleOldArticles()
{
    DeepLookupResultFilter& filter = page_->resultFilter();
    if (filter.oldArticlesAreHidden())
        filter.showOldArticles();
    else
        filter.hideOldArticles();
    updateMenuItemHideOldArticles();
}

void DeepLookupResultActions::downloadSelection(bool downloadFirst)
{
    OutlineViewSearch* tree = page_->outLineViewSearch();
    FilepartRequests requests(tree->scheduler());
    for (const QueuePtr& item : getAllSelectedObjects()) {
        // Items already checked, or whose check box is disabled, are skipped, so running the
        // action again queues nothing twice. All accepted items share the single request batch
        // made above.
        if (item->checkbox() != 0 || item->checkboxDisabled()) continue;
        item->setCheckbox(1);
        item->setDownloadFirst(downloadFirst);
        tree->checkboxStateChangedForQueue(item, requests);
    }
}

void DeepLookupResultActions::setPasswordForSelection()
{
    QList<QueuePtr> items;
    // Upload items are left out, and no sheet is requested when none remain.
    for (const QueuePtr& item : getAllSelectedObjects())
        if (!item->isUploadObject()) items << item;
    if (items.isEmpty()) return;
    NotificationHub::defaultCenter().post(QStringLiteral("ShowPasswordSheetForQueueArray"), page_,
                                          {{QStringLiteral("queuearray"), QVariant::fromValue(items)}});
}

void DeepLookupResultActions::copySubjectToClipboard()
{
    const QueuePtr item = getFirstSelectedObject();
    if (!item) return;
    QString title = item->title();
    // QString::remove drops every occurrence of the suffix, not only a trailing one.
    if (const QString suffix = item->titleSuffix(); !suffix.isEmpty()) title.remove(suffix);
    QApplication::clipboard()->setText(title);
}

void DeepLookupResultActions::copyPosterToClipboard()
{
    if (const QueuePtr item = getFirstSelectedObject()) QApplication::clipboard()->setText(item->poster());
}

void DeepLookupResultActions::moreFrom(const QString& poster, const QString& groups)
{
    // The new query keeps the page's size limits, content type and days back. Its title is empty,
    // and exactly one of poster or groups is filled by the two callers.
    auto query = DeepLookupObject::create();
    query->setTitle(QString());
    query->setPoster(poster);
    query->setGroup(groups);
    query->setMinsize(page_->searchFieldMinSize()->stringValue());
    query->setMaxsize(page_->searchFieldMaxSize()->stringValue());
    query->setEro(QString::number(page_->buttonContent()->currentData().toLongLong()));
    query->setStartdate(QString::number(page_->buttonDaysBack()->currentData().toLongLong()));
    page_->requestForDeepLookup(query);
}

void DeepLookupResultActions::showMoreFromThisPoster(const QueuePtr& result)
{
    if (result) moreFrom(result->poster(), QString());
}

void DeepLookupResultActions::showMoreFromThisNewsgroups(const QueuePtr& result)
{
    if (result) moreFrom(QString(), result->dpGroupsTextField());
}

QList<QueuePtr> DeepLookupResultActions::nzbExportFilterDupes(const QList<QueuePtr>& items)
{
    QList<QueuePtr> results;
    QSet<const Queue*> seen;
    for (const QueuePtr& item : items) {
        // A file part stands for its parent result, and parts with no parent are dropped. For
        // example, [part A1, part A2, result B] gives [A, B].
        const QueuePtr result = item->isFilepart() ? item->queue() : item;
        if (result && !seen.contains(result.get())) {
            seen.insert(result.get());
            results << result;
        }
    }
    return results;
}

void DeepLookupResultActions::saveAsNZB()
{
    const QList<QueuePtr> results = nzbExportFilterDupes(getAllSelectedObjects());
    if (!results.isEmpty()) openNZBExportWindowWithArray(results);
}

void DeepLookupResultActions::openNZBExportWindowWithArray(const QList<QueuePtr>& results)
{
    // A second export is refused while one window is open; that window is brought to the front
    // instead.
    if (nzbExportWC_) {
        DialogBoxes::alertBoxDefault(QStringLiteral("NZB Export is already running"),
                                     QStringLiteral("Please close the NZB export window before starting a new task."));
        nzbExportWC_->raise();
        nzbExportWC_->activateWindow();
        return;
    }
    nzbExportWC_ = new NZBExportWC(page_->window());
    nzbExportWC_->setQueuearray(results);
    // Clearing the pointer on close lets the next export open a new window; deleteLater avoids
    // deleting the window inside its own signal.
    connect(nzbExportWC_, &NZBExportWC::windowWillClose, this, [this] {
        if (nzbExportWC_) nzbExportWC_->deleteLater();
        nzbExportWC_ = nullptr;
    });
    nzbExportWC_->showWindow();
}
