/*
 * A modal dialog that edits the upload (posting) settings of one NNTP server object. The
 * constructor builds the widgets, connects each one to a handler, and subscribes to the
 * application-termination notification; updateFields then fills the form for the first time. Every
 * edit is written into the server object by fieldEdited, and the form is then read back from the
 * object by showFields, so the widgets always show what the object holds. The loadingFields_ flag
 * keeps the signals fired during that read-back from writing into the object again. When the
 * server shares the download server's settings, the connection fields are disabled and only the
 * enabled flag is written.
 */
#include "ui/prefs/PrefsUploadSettingsWC.h"

#include "nntp/ServerTestPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

PrefsUploadSettingsWC::PrefsUploadSettingsWC(const NNTPServerObjectPtr& server, QWidget* parent)
    : QDialog(parent), nntpserver_(server)
{
    setObjectName(QStringLiteral("PrefsUploadSettingsWC"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Upload Server"));
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(10);
    headerTitleTextfield_ = new QLabel(this);
    headerTitleTextfield_->setObjectName(QStringLiteral("headerTitleTextfield"));
    headerTitleTextfield_->setTextFormat(Qt::PlainText);
    QFont bold = headerTitleTextfield_->font();
    bold.setBold(true);
    headerTitleTextfield_->setFont(bold);
    layout->addWidget(headerTitleTextfield_);

    uploadIsDownloadServer_ = new QCheckBox(QStringLiteral("Use the download server's settings"), this);
    uploadIsDownloadServer_->setObjectName(QStringLiteral("uploadIsDownloadServer"));
    // The handler is connected to clicked rather than toggled, so it runs only on a user click and
    // not when showFields calls setChecked.
    connect(uploadIsDownloadServer_, &QCheckBox::clicked, this, [this] { useDownloadSettingsButtonClicked(); });
    upEnabled_ = new QCheckBox(QStringLiteral("Post through this server"), this);
    upEnabled_->setObjectName(QStringLiteral("upEnabled"));
    // toggled also fires when showFields calls setChecked; fieldEdited returns early at that point
    // because loadingFields_ is set.
    connect(upEnabled_, &QCheckBox::toggled, this, [this] { fieldEdited(); });
    layout->addWidget(upEnabled_);
    layout->addWidget(uploadIsDownloadServer_);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    upAddress_ = addLineEdit("upAddress");
    // The pattern accepts letters, digits, '.', '_', '-', ':' and square brackets, so bracketed
    // address literals can be typed. The '*' also lets the field be empty.
    upAddress_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9._\\-:\\[\\]]*")), upAddress_));
    upAddress_->setMinimumWidth(240);
    upPort_ = new QSpinBox(this);
    upPort_->setObjectName(QStringLiteral("upPort"));
    // Port 0 cannot be entered; the lowest value is 1.
    upPort_->setRange(1, 65535);
    upPort_->setFixedWidth(90);
    connect(upPort_, &QSpinBox::valueChanged, this, [this] { fieldEdited(); });
    upSSL_ = new QCheckBox(QStringLiteral("Use TLS (secure connection)"), this);
    upSSL_->setObjectName(QStringLiteral("upSSL"));
    connect(upSSL_, &QCheckBox::clicked, this, [this] { sslButtonClicked(); });
    upRequiresLogin_ = new QCheckBox(QStringLiteral("Server requires login"), this);
    upRequiresLogin_->setObjectName(QStringLiteral("upRequiresLogin"));
    connect(upRequiresLogin_, &QCheckBox::toggled, this, [this] { fieldEdited(); });
    upUsername_ = addLineEdit("upUsername");
    upPassword_ = addLineEdit("upPassword");
    upPassword_->setEchoMode(QLineEdit::Password);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(upPort_);
    portRow->addSpacing(10);
    portRow->addWidget(upSSL_);
    portRow->addStretch(1);
    form->addRow(QStringLiteral("Address:"), upAddress_);
    form->addRow(QStringLiteral("Port:"), portRow);
    form->addRow(QString(), upRequiresLogin_);
    form->addRow(QStringLiteral("Username:"), upUsername_);
    form->addRow(QStringLiteral("Password:"), upPassword_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { closeWindow(); });
    layout->addWidget(buttons);

    // The notification work is queued to the main thread and may run after the dialog is deleted;
    // the QPointer is null by then, so the queued block does nothing.
    QPointer<PrefsUploadSettingsWC> self(this);
    NotificationHub::defaultCenter().addObserver(QStringLiteral("ApplicationWillTerminate"), this,
                                                 [self](const Notification&) {
                                                     Dispatch::onMain([self] {
                                                         if (self) self->closeWindow();
                                                     });
                                                 });
    updateFields();
}

PrefsUploadSettingsWC::~PrefsUploadSettingsWC()
{
    // Without this, the hub would keep a callback registered for this object after it is
    // destroyed.
    NotificationHub::defaultCenter().removeObserver(this);
}

QLineEdit* PrefsUploadSettingsWC::addLineEdit(const char* name)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // textEdited fires only on user typing, not on setText, so refilling the form does not trigger
    // a write.
    connect(edit, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
    return edit;
}

void PrefsUploadSettingsWC::updateFields()
{
    const NNTPServerObjectPtr server = nntpserver();
    if (!server) return;
    // When the server shares the download settings,
    // ServerTestPresenter::useDownloadSettingsForUpload is run on it first, so the form shows what
    // that call leaves in the object.
    if (server->uploadIsDownloadServer()) ServerTestPresenter::useDownloadSettingsForUpload(*server);
    headerTitleTextfield_->setText(sformat(u"Upload server settings for %@", server->alias()));
    showFields();
}

void PrefsUploadSettingsWC::showFields()
{
    const NNTPServerObjectPtr server = nntpserver();
    if (!server) return;
    // Without this flag, each setter below would emit a signal and write a half-loaded form into
    // the server. For example, checking upEnabled before upAddress is set would store the old
    // address text.
    loadingFields_ = true;
    const bool same = server->uploadIsDownloadServer();
    uploadIsDownloadServer_->setChecked(same);
    upEnabled_->setChecked(server->upEnabled());
    upAddress_->setText(server->upAddress());
    upPort_->setValue(server->upPort());
    upSSL_->setChecked(server->upSSL());
    upRequiresLogin_->setChecked(server->upRequiresLogin());
    upUsername_->setText(server->upUsername());
    upPassword_->setText(server->upPassword());
    for (QWidget* field : {static_cast<QWidget*>(upAddress_), static_cast<QWidget*>(upPort_),
                           static_cast<QWidget*>(upSSL_), static_cast<QWidget*>(upRequiresLogin_)})
        field->setEnabled(!same);
    // These fields follow the stored login flag, so ticking "requires login" enables them only
    // after fieldEdited saves the flag and showFields runs again.
    upUsername_->setEnabled(!same && server->upRequiresLogin());
    upPassword_->setEnabled(!same && server->upRequiresLogin());
    loadingFields_ = false;
}

void PrefsUploadSettingsWC::fieldEdited()
{
    const NNTPServerObjectPtr server = nntpserver();
    if (loadingFields_ || !server) return;
    server->setUpEnabled(upEnabled_->isChecked());
    // While the settings are shared, the connection fields are disabled and hold the download
    // values, so only the enabled flag is saved.
    if (!server->uploadIsDownloadServer()) {
        server->setUpAddress(upAddress_->text().trimmed());
        server->setUpPort(upPort_->value());
        server->setUpSSL(upSSL_->isChecked());
        server->setUpRequiresLogin(upRequiresLogin_->isChecked());
        server->setUpUsername(upUsername_->text());
        server->setUpPassword(upPassword_->text());
    }
    // Reading the form back updates the enabled states. For example, it enables the username and
    // password fields once login is required.
    showFields();
}

void PrefsUploadSettingsWC::useDownloadSettingsButtonClicked()
{
    const NNTPServerObjectPtr server = nntpserver();
    if (!server) return;
    // The checkbox already holds its new state when clicked fires. updateFields then reapplies the
    // sharing and refreshes the header.
    server->setUploadIsDownloadServer(uploadIsDownloadServer_->isChecked());
    updateFields();
}

void PrefsUploadSettingsWC::sslButtonClicked()
{
    const NNTPServerObjectPtr server = nntpserver();
    if (!server) return;
    // Toggling TLS replaces any custom port with the standard port for the new mode. showFields
    // then displays that port, and the valueChanged signal this emits is ignored.
    server->setUpPort(NNTPServerObject::standardPort(upSSL_->isChecked()));
    server->setUpSSL(upSSL_->isChecked());
    showFields();
}

void PrefsUploadSettingsWC::closeWindow()
{
    // Both the Close button and the termination notification can call this method; the flag makes
    // sure done(0) runs only once.
    if (windowIsClosing_) return;
    windowIsClosing_ = true;
    done(0);
}
