/*
 * Builds the news-server settings page: a server table on the left and, on the right, an editor
 * for the selected server. When the selection changes, showSelectedServer copies the server into
 * the editor's widgets with loadingFields_ set, so those updates do not write back. A user edit
 * reaches serverEdited, which copies every field into the server object and tells the table model
 * that the row changed. Adding and removing servers changes the controller's list and then reloads
 * the model. The server test window and the upload settings window are opened from here, and the
 * class keeps pointers to both.
 */
#include "ui/prefs/PrefsServersVC.h"

#include "core/DialogBoxes.h"
#include "nntp/NNTPServersController.h"
#include "nntp/NntpTlsConfiguration.h"
#include "platform/StringFormat.h"
#include "stats/StatsUsageController.h"
#include "ui/nntp/ServerTestWC.h"
#include "ui/prefs/NewsServersTableModel.h"
#include "ui/prefs/PrefsUploadSettingsWC.h"
#include "ui/prefs/TableViewNewsServers.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// This is the upper bound of the Connections spin box, whose lower bound is 0.
constexpr int kMaxConnections = 100;
constexpr int kSmallButtonWidth = 28;

// The swatch is 36×14 pixels, the same as the icon size set on the colour button, so it is not
// scaled.
QPixmap colorSwatch(const QColor& color)
{
    QPixmap pixmap(36, 14);
    pixmap.fill(color);
    return pixmap;
}
} // namespace

PrefsServersVC::PrefsServersVC(const PrefsContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("PrefsServersVC"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    table_ = new TableViewNewsServers(this);
    table_->setMinimumSize(360, 320);
    table_->setNntpServersController(context_.nntpServersController);
    left->addWidget(table_, 1);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->setSpacing(4);
    auto* addButton = new QPushButton(QStringLiteral("+"), this);
    addButton->setObjectName(QStringLiteral("addNNTPServer"));
    addButton->setToolTip(QStringLiteral("Add a news server"));
    addButton->setFixedWidth(kSmallButtonWidth);
    connect(addButton, &QPushButton::clicked, this, [this] { addNewNNTPServer(); });
    removeButton_ = new QPushButton(QStringLiteral("−"), this);
    removeButton_->setObjectName(QStringLiteral("removeNNTPServer"));
    removeButton_->setToolTip(QStringLiteral("Remove the selected news servers"));
    removeButton_->setFixedWidth(kSmallButtonWidth);
    connect(removeButton_, &QPushButton::clicked, this, [this] { removeNNTPServer(); });
    auto* hint = new QLabel(QStringLiteral("Used from the top; drag or Ctrl+↑↓ to reorder."), this);
    hint->setStyleSheet(QStringLiteral("color: #6e6e6e;"));
    hint->setWordWrap(true);
    rowButtons->addWidget(addButton);
    rowButtons->addWidget(removeButton_);
    rowButtons->addSpacing(6);
    rowButtons->addWidget(hint, 1);
    left->addLayout(rowButtons);
    layout->addLayout(left, 1);

    editor_ = new QWidget(this);
    editor_->setObjectName(QStringLiteral("serverEditor"));
    buildEditor(editor_);
    layout->addWidget(editor_);

    // Both a selection change and a current-row change reload the editor, so keyboard moves also
    // refresh it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showSelectedServer(); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showSelectedServer(); });

    // The page never opens on an empty list.
    if (context_.nntpServersController && context_.nntpServersController->arrayNNTPServers().isEmpty())
        addNewNNTPServer();
    else
        table_->selectRow(0);
    // Called in both cases so the editor matches the new selection, or is disabled when nothing is
    // selected.
    showSelectedServer();
}

PrefsServersVC::~PrefsServersVC()
{
    // An open server test window is closed together with the page.
    if (serverTestWC_) serverTestWC_->closeWindow();
}

QLineEdit* PrefsServersVC::addLineEdit(const char* name)
{
    auto* edit = new QLineEdit(editor_);
    edit->setObjectName(QString::fromLatin1(name));
    // textEdited fires only when the user types, not on setText, whereas toggled and valueChanged
    // also fire on changes made in code; loadingFields_ covers those.
    connect(edit, &QLineEdit::textEdited, this, [this] { serverEdited(); });
    return edit;
}

QCheckBox* PrefsServersVC::addCheckBox(const char* name, const QString& title)
{
    auto* box = new QCheckBox(title, editor_);
    box->setObjectName(QString::fromLatin1(name));
    connect(box, &QCheckBox::toggled, this, [this] { serverEdited(); });
    return box;
}

QSpinBox* PrefsServersVC::addSpinBox(const char* name, int minimum, int maximum)
{
    auto* box = new QSpinBox(editor_);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setFixedWidth(90);
    connect(box, &QSpinBox::valueChanged, this, [this] { serverEdited(); });
    return box;
}

void PrefsServersVC::buildEditor(QWidget* editor)
{
    auto* form = new QFormLayout(editor);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(7);

    alias_ = addLineEdit("alias");
    alias_->setPlaceholderText(QStringLiteral("A name for this server"));
    address_ = addLineEdit("address");
    address_->setPlaceholderText(NNTPServerObject::placeholderAddress());
    // Host names and addresses only: a space or a scheme ("nntp://") would
    // never connect.
    address_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9._\\-:\\[\\]]*")), address_));
    address_->setMinimumWidth(240);
    // The range 1–65535 covers every valid TCP port.
    port_ = addSpinBox("port", 1, 65535);
    ssl_ = addCheckBox("ssl", QStringLiteral("Use TLS (secure connection)"));
    // Switching TLS sets the standard port of the choice.
    connect(ssl_, &QCheckBox::clicked, this, [this] { sslButtonClicked(); });
    requiresLogin_ = addCheckBox("requiresLogin", QStringLiteral("Server requires login"));
    username_ = addLineEdit("username");
    password_ = addLineEdit("password");
    password_->setEchoMode(QLineEdit::Password);
    maxConnections_ = addSpinBox("maxConnections", 0, kMaxConnections);
    enabled_ = addCheckBox("enabled", QStringLiteral("Use this server"));
    isbackupServerOnly_ = addCheckBox("isbackupServerOnly", QStringLiteral("Backup server only"));
    showStats_ = addCheckBox("showStats", QStringLiteral("Show in the statistics"));
    color_ = new QPushButton(editor);
    color_->setObjectName(QStringLiteral("color"));
    color_->setToolTip(QStringLiteral("The server's colour in the statistics"));
    color_->setIconSize(QSize(36, 14));
    color_->setFixedWidth(90);
    connect(color_, &QPushButton::clicked, this, [this] { chooseColor(); });

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_);
    portRow->addSpacing(10);
    portRow->addWidget(ssl_);
    portRow->addStretch(1);

    form->addRow(QStringLiteral("Name:"), alias_);
    form->addRow(QStringLiteral("Address:"), address_);
    form->addRow(QStringLiteral("Port:"), portRow);
    form->addRow(QString(), requiresLogin_);
    form->addRow(QStringLiteral("Username:"), username_);
    form->addRow(QStringLiteral("Password:"), password_);
    form->addRow(QStringLiteral("Connections:"), maxConnections_);
    form->addRow(QString(), enabled_);
    form->addRow(QString(), isbackupServerOnly_);
    form->addRow(QString(), showStats_);
    form->addRow(QStringLiteral("Colour:"), color_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    // Each entry pairs an object name and a title with a member function. The loop below makes one
    // button per entry and calls that member when it is clicked.
    const struct
    {
        const char* name;
        const char* title;
        void (PrefsServersVC::*action)();
    } buttons[] = {
        {"openServerTestWindow", "Test Server", &PrefsServersVC::openServerTestWindow},
        {"openUploadSettingsWindow", "Upload Settings…", &PrefsServersVC::openUploadSettingsWindow},
        {"resetStatisticsForNNTPServer", "Delete Statistics…", &PrefsServersVC::resetStatisticsForNNTPServer},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.title), editor);
        button->setObjectName(QString::fromLatin1(b.name));
        // autoDefault is off, so none of these buttons becomes an enclosing dialog's default and
        // is pressed by Enter.
        button->setAutoDefault(false);
        // The member pointer is copied into a local so the lambda captures it by value.
        const auto action = b.action;
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        actions->addWidget(button);
    }
    form->addItem(new QSpacerItem(0, 8));
    form->addRow(actions);
}

ServerTestWC* PrefsServersVC::serverTestWC() const
{
    return serverTestWC_;
}

PrefsUploadSettingsWC* PrefsServersVC::prefsUploadSettingsWC() const
{
    return prefsUploadSettingsWC_;
}

NNTPServerObjectPtr PrefsServersVC::selectedServer() const
{
    return table_->selectedServer();
}

void PrefsServersVC::showSelectedServer()
{
    const NNTPServerObjectPtr server = selectedServer();
    // With no server selected, the editor and the remove button are disabled and the fields are
    // cleared.
    editor_->setEnabled(server != nullptr);
    removeButton_->setEnabled(server != nullptr);
    // The flag blocks serverEdited while the setters below fire their change signals.
    loadingFields_ = true;
    alias_->setText(server ? server->alias() : QString());
    address_->setText(server ? server->address() : QString());
    // With no server, the port shows the standard port instead of 0.
    port_->setValue(server ? server->port() : NNTPServerObject::kStandardPort);
    ssl_->setChecked(server && server->ssl());
    requiresLogin_->setChecked(server && server->requiresLogin());
    username_->setText(server ? server->username() : QString());
    password_->setText(server ? server->password() : QString());
    maxConnections_->setValue(server ? int(server->maxConnections()) : 0);
    enabled_->setChecked(server && server->enabled());
    isbackupServerOnly_->setChecked(server && server->isbackupServerOnly());
    // showStats is numeric; any nonzero value shows as checked.
    showStats_->setChecked(server && server->showStats() != 0);
    color_->setIcon(server ? QIcon(colorSwatch(server->color())) : QIcon());
    // The username and password fields can be edited only while login is required.
    username_->setEnabled(requiresLogin_->isChecked());
    password_->setEnabled(requiresLogin_->isChecked());
    loadingFields_ = false;
}

void PrefsServersVC::serverEdited()
{
    // A change made while loading fields, or with nothing selected, is not written back.
    if (loadingFields_) return;
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    server->setAlias(alias_->text());
    // Surrounding spaces are trimmed before the address is stored; the validator already keeps
    // spaces out of typed input.
    server->setAddress(address_->text().trimmed());
    server->setPort(port_->value());
    server->setSsl(ssl_->isChecked());
    server->setRequiresLogin(requiresLogin_->isChecked());
    server->setUsername(username_->text());
    server->setPassword(password_->text());
    server->setMaxConnections(maxConnections_->value());
    server->setEnabled(enabled_->isChecked());
    server->setIsbackupServerOnly(isbackupServerOnly_->isChecked());
    server->setShowStats(showStats_->isChecked() ? 1 : 0);
    username_->setEnabled(requiresLogin_->isChecked());
    password_->setEnabled(requiresLogin_->isChecked());
    // The model refreshes only the selected row, which is the row that was just edited.
    table_->serversModel()->serverChanged(table_->selectedRow());
}

void PrefsServersVC::addNewNNTPServer()
{
    NNTPServersController* servers = context_.nntpServersController;
    if (!servers) return;
    // The model is reloaded before the new server's row is looked up, so rowOf can find it.
    const NNTPServerObjectPtr server = servers->createNewNNTPServer();
    table_->serversModel()->reload();
    table_->selectRow(table_->serversModel()->rowOf(server));
    showSelectedServer();
    // Focus goes to the Name field so the new server can be named at once.
    alias_->setFocus();
}

void PrefsServersVC::removeNNTPServer()
{
    NNTPServersController* servers = context_.nntpServersController;
    const NNTPServerObjectPtr server = selectedServer();
    if (!servers || !server) return;
    if (!DialogBoxes::alertBoxYesNo(sformat(u"Delete %@ from the list?", server->alias()),
                                    QStringLiteral("This also removes the historical download data from the statistics."),
                                    true))
        return;
    // The rows are walked from last to first so each removal leaves the indexes still to come in
    // place when the rows are ascending. For rows {1, 3}, row 3 is removed before row 1. An index
    // at or past the list's end is skipped.
    const QList<int> rows = table_->selectedRows();
    QList<NNTPServerObjectPtr>& list = servers->mutableArrayNNTPServers();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it >= list.size()) continue;
        // The server's statistics and its trusted certificate are cleared while the entry can
        // still be read, and only then is it removed.
        deleteStatistics(list.at(*it));
        // A certificate trusted for this server is trusted for no other.
        NntpTlsConfiguration::forgetTrustedCertificate(list.at(*it)->serverID());
        list.removeAt(*it);
    }
    table_->serversModel()->reload();
    const int highest = rows.isEmpty() ? -1 : rows.last();
    // The selection moves to the highest removed index, limited to the new last row. Removing rows
    // 3 and 4 of 5 leaves 3 servers and selects min(4, 2) = 2; removing all of them gives -1.
    table_->selectRow(std::min(highest, int(list.size()) - 1));
    showSelectedServer();
}

void PrefsServersVC::deleteStatistics(const NNTPServerObjectPtr& server) const
{
    StatsUsageController* stats = context_.statsUsageController;
    if (!stats) return;
    // Records are deleted under both the server ID and the upload server ID, and only once when
    // the two are equal.
    const QString serverID = server->serverID();
    const QString upServerID = server->upServerID();
    stats->deleteAllRecordsForServerID(serverID);
    if (upServerID != serverID) stats->deleteAllRecordsForServerID(upServerID);
}

void PrefsServersVC::sslButtonClicked()
{
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    // The port is set to the standard port for the chosen TLS state. The spin box is updated under
    // the guard, and serverEdited then stores all fields.
    server->setPort(NNTPServerObject::standardPort(ssl_->isChecked()));
    loadingFields_ = true;
    port_->setValue(server->port());
    loadingFields_ = false;
    serverEdited();
}

void PrefsServersVC::resetStatisticsForNNTPServer()
{
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    if (!DialogBoxes::alertBoxYesNo(sformat(u"Delete all historical data for %@?", server->alias()),
                                    QStringLiteral("This data will no longer be available in the statistics."),
                                    false))
        return;
    deleteStatistics(server);
}

void PrefsServersVC::setSelectedServerColor(const QColor& color)
{
    const NNTPServerObjectPtr server = selectedServer();
    // QColorDialog::getColor returns an invalid colour when it is cancelled, and that leaves the
    // server unchanged.
    if (!server || !color.isValid()) return;
    server->setColor(color);
    color_->setIcon(QIcon(colorSwatch(color)));
    table_->serversModel()->serverChanged(table_->selectedRow());
}

void PrefsServersVC::chooseColor()
{
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    const QColor color = QColorDialog::getColor(server->color(), this, QStringLiteral("Server colour"));
    setSelectedServerColor(color);
}

void PrefsServersVC::openServerTestWindow()
{
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    // One test window is reused while it exists; it is deleted both on close and when it finishes.
    if (!serverTestWC_) {
        serverTestWC_ = new ServerTestWC(window());
        serverTestWC_->setAttribute(Qt::WA_DeleteOnClose);
        connect(serverTestWC_, &QDialog::finished, serverTestWC_, &QObject::deleteLater);
    }
    serverTestWC_->setNntpserver(server);
    serverTestWC_->show();
}

void PrefsServersVC::openUploadSettingsWindow()
{
    const NNTPServerObjectPtr server = selectedServer();
    if (!server) return;
    // Any open upload settings window is closed first, so at most one is open and it always
    // belongs to the selected server. It is deleted once it finishes.
    if (prefsUploadSettingsWC_) prefsUploadSettingsWC_->closeWindow();
    prefsUploadSettingsWC_ = new PrefsUploadSettingsWC(server, window());
    connect(prefsUploadSettingsWC_, &QDialog::finished, prefsUploadSettingsWC_, &QObject::deleteLater);
    prefsUploadSettingsWC_->open();
}
