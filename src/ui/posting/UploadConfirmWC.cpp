/*
 * Builds a modal summary dialog for a post. The caller passes in the queue job, server alias,
 * newsgroups and size through the setters, then calls exec. exec centres the dialog and returns 0
 * at once when no queue is set; otherwise it copies the job's subject, poster and NZB path into
 * read-only fields and runs the dialog. The Post button, the Abort button and the
 * ApplicationWillTerminate observer all end in closeWindow, which finishes the dialog with
 * responseCode_. Only the Post button sets that code to 1.
 */
#include "ui/posting/UploadConfirmWC.h"

#include "controls/TableRowViewDefault.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "ui/core/WindowPlacement.h"
#include "ui/nntp/NewsgroupTableModel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each value label can be selected with the mouse so its text can be copied, and it wraps long
// values instead of widening the dialog. The object name lets findChild locate it.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

UploadConfirmWC::UploadConfirmWC(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UploadConfirmWC"));
    setWindowTitle(QStringLiteral("Confirm Post"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Please check your post before it is sent:"), this);
    // The heading's own font is copied and made bold, so the heading alone is bold.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    textFieldTitle_ = valueLabel(this, "textFieldTitle");
    textFieldPoster_ = valueLabel(this, "textFieldPoster");
    textFieldNewsserver_ = valueLabel(this, "textFieldNewsserver");
    textFieldFilesize_ = valueLabel(this, "textFieldFilesize");
    form->addRow(QStringLiteral("Subject:"), textFieldTitle_);
    form->addRow(QStringLiteral("From:"), textFieldPoster_);
    form->addRow(QStringLiteral("News server:"), textFieldNewsserver_);
    form->addRow(QStringLiteral("Size:"), textFieldFilesize_);
    layout->addLayout(form);

    // The text of this label is filled in later by fillContent, because it depends on the number
    // of groups.
    textFieldNewsgroups_ = new QLabel(this);
    textFieldNewsgroups_->setObjectName(QStringLiteral("textFieldNewsgroups"));
    layout->addWidget(textFieldNewsgroups_);
    tableViewNewsgroups_ = new QTableView(this);
    tableViewNewsgroups_->setObjectName(QStringLiteral("tableViewNewsgroups"));
    // The model has the dialog as its parent, so Qt deletes it together with the dialog.
    model_ = new NewsgroupTableModel(this);
    tableViewNewsgroups_->setModel(model_);
    // The list only shows where the post goes; nothing in it can be chosen.
    tableViewNewsgroups_->setSelectionMode(QAbstractItemView::NoSelection);
    tableViewNewsgroups_->setFocusPolicy(Qt::NoFocus);
    tableViewNewsgroups_->setItemDelegate(new TableRowViewDefault(tableViewNewsgroups_));
    tableViewNewsgroups_->verticalHeader()->hide();
    // The group-name column stretches across the table's width, and the article-count column is
    // hidden, so only the group names are listed.
    tableViewNewsgroups_->horizontalHeader()->setSectionResizeMode(NewsgroupTableModel::NewsgroupColumn,
                                                                   QHeaderView::Stretch);
    tableViewNewsgroups_->setColumnHidden(NewsgroupTableModel::ArticlesColumn, true);
    tableViewNewsgroups_->setMinimumHeight(110);
    layout->addWidget(tableViewNewsgroups_, 1);

    auto* nzbForm = new QFormLayout;
    textFieldNZBExportPath_ = new QLineEdit(this);
    textFieldNZBExportPath_->setObjectName(QStringLiteral("textFieldNZBExportPath"));
    // Read-only, because the field only shows the path that the job will write to.
    textFieldNZBExportPath_->setReadOnly(true);
    nzbForm->addRow(QStringLiteral("NZB file:"), textFieldNZBExportPath_);
    layout->addLayout(nzbForm);

    auto* buttons = new QDialogButtonBox(this);
    auto* abort = buttons->addButton(QStringLiteral("Abort"), QDialogButtonBox::RejectRole);
    abort->setObjectName(QStringLiteral("abortButton"));
    // setDefault makes Enter press Post. Its clicked signal is connected directly, so the dialog
    // does not rely on the button box's accepted signal.
    confirmButton_ = buttons->addButton(QStringLiteral("Post"), QDialogButtonBox::AcceptRole);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setDefault(true);
    connect(confirmButton_, &QPushButton::clicked, this, &UploadConfirmWC::buttonConfirmClicked);
    connect(abort, &QPushButton::clicked, this, &UploadConfirmWC::buttonAbortClicked);
    layout->addWidget(buttons);
    resize(520, 430);

    // If the program quits while the dialog is open, the dialog is closed with responseCode_
    // unchanged, which is 0 unless Post was already pressed.
    NotificationHub::defaultCenter().addObserver(QStringLiteral("ApplicationWillTerminate"), this,
                                                 [this](const Notification&) { closeWindow(); });
}

UploadConfirmWC::~UploadConfirmWC()
{
    // The observer is removed so the lambda that captures this can no longer run after the dialog
    // is destroyed.
    NotificationHub::defaultCenter().removeObserver(this);
}

int UploadConfirmWC::exec()
{
    // The dialog is placed with this class's kWindowDistance of 30 before anything else is
    // checked.
    WindowPlacement::centerWindow(this, kWindowDistance);
    // Nothing to confirm: the answer is no.
    if (!queue_) return int(responseCode_ = 0);
    fillContent();
    // The value returned by QDialog::exec is ignored; closeWindow passes responseCode_ to done, so
    // the answer is read from responseCode_.
    QDialog::exec();
    return int(responseCode_);
}

void UploadConfirmWC::fillContent()
{
    // The path is shown only when the job asks for an NZB and has a path. If makeNZB is true but
    // the URL is empty, the field shows "-" and is disabled.
    const bool nzb = queue_->makeNZB() && !queue_->nzbExportUrl().isEmpty();
    textFieldNZBExportPath_->setText(nzb ? queue_->nzbExportUrl() : QStringLiteral("-"));
    textFieldNZBExportPath_->setEnabled(nzb);
    textFieldTitle_->setText(queue_->title());
    textFieldPoster_->setText(queue_->poster());
    textFieldNewsserver_->setText(newsserverAlias_);
    // When no size was set, the field shows "-" rather than staying blank.
    textFieldFilesize_->setText(filesize_.isEmpty() ? QStringLiteral("-") : filesize_);
    const qint64 count = newsgroupsArray_.size();
    // A count of 1 gives the singular sentence. Any other count, 0 included, gives for example
    // "Cross-posting to 3 newsgroups:".
    textFieldNewsgroups_->setText(count == 1 ? QStringLiteral("Posting to 1 newsgroup:")
                                             : sformat(u"Cross-posting to %ld newsgroups:", count));
    // The table lists the same groups that were counted for the label.
    model_->setItems(newsgroupsArray_);
}

void UploadConfirmWC::buttonConfirmClicked()
{
    // The code is set before closeWindow, so done() receives 1.
    responseCode_ = 1;
    closeWindow();
}

void UploadConfirmWC::buttonAbortClicked()
{
    // Abort leaves responseCode_ as it is, which is 0 unless Post was pressed earlier.
    closeWindow();
}

void UploadConfirmWC::closeWindow()
{
    // hide() runs first; done() then ends the exec loop and returns the code.
    hide();
    done(int(responseCode_));
}
