/*
 * Opens and drops the socket of one news-server session and turns its failures into text. open()
 * makes a new QSslSocket, wires the caller's Events to its signals, decides on certificate errors
 * and starts a plain or TLS connection; close() cuts the signals and aborts, and discard() frees
 * the object. A refused certificate is kept under certificateLock_ for readers on other threads,
 * and its description in sslErrorText_ for the handshake text streamErrorText() builds. The login
 * commands use the endpoint that open() stored.
 */
#include "nntp/NntpSession.h"

#include "nntp/NntpTlsConfiguration.h"
#include "platform/StringFormat.h"

#include <QSslSocket>

NntpSession::NntpSession() = default;

NntpSession::~NntpSession() = default;

void NntpSession::open(const NNTPEndpoint& endpoint, const QString& trustID, Events events,
                       qint64 readBufferSize)
{
    endpoint_ = endpoint;
    // Any earlier socket is replaced and freed by this assignment.
    socket_ = std::make_unique<QSslSocket>();
    QSslSocket* s = socket_.get();
    // A size of 0 or less leaves Qt's default in place.
    if (readBufferSize > 0) s->setReadBufferSize(readBufferSize);
    if (events.readyRead) QObject::connect(s, &QIODevice::readyRead, events.readyRead);
    if (events.bytesWritten)
        QObject::connect(s, &QIODevice::bytesWritten, [handler = events.bytesWritten](qint64) { handler(); });
    if (events.socketError)
        QObject::connect(
            s, &QAbstractSocket::errorOccurred,
            [handler = events.socketError](QAbstractSocket::SocketError error) { handler(int(error)); });
    if (events.disconnected) QObject::connect(s, &QAbstractSocket::disconnected, events.disconnected);
    // ignoreSslErrors() inside this handler lets the handshake go on; when the handler does not
    // call it, the handshake fails with SslHandshakeFailedError, whose text then uses
    // sslErrorText_.
    QObject::connect(s, &QSslSocket::sslErrors, [this, s, trustID](const QList<QSslError>& errors) {
        const QSslCertificate peer = s->peerCertificate();
        if (NntpTlsConfiguration::acceptsTrustedCertificate(trustID, errors, peer,
                                                            s->peerCertificateChain())) {
            s->ignoreSslErrors();
            return;
        }
        // sslErrorText_ is touched only on the connection thread and is not locked; the
        // certificate and its problem are read from other threads, so they are locked.
        sslErrorText_ = NntpTlsConfiguration::describe(errors, peer);
        QMutexLocker locker(&certificateLock_);
        untrustedCertificate_ = peer;
        certificateProblem_ = NntpTlsConfiguration::describe(errors);
    });

    if (endpoint_.ssl) {
        // The client TLS configuration is set only for TLS endpoints; the port is cut to 16 bits.
        s->setSslConfiguration(NntpTlsConfiguration::clientConfiguration());
        s->connectToHostEncrypted(endpoint_.address, quint16(endpoint_.port));
    } else {
        s->connectToHost(endpoint_.address, quint16(endpoint_.port));
    }
}

void NntpSession::close()
{
    if (!socket_) return;
    // Signals are cut first, so abort() sends no disconnected or error event back to the
    // conversation.
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    socket_->abort();
}

void NntpSession::discard()
{
    socket_.reset();
}

QString NntpSession::streamErrorText(int socketError) const
{
    // After discard() there is no socket, and the system's error string is then empty.
    return streamErrorText(socketError, socket_ ? socket_->errorString() : QString(), sslErrorText_);
}

QString NntpSession::streamErrorText(int socketError, const QString& errorString, const QString& sslErrorText)
{
    // The numbers are those the program has always shown for these
    // conditions, whatever the system's own codes are.
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("(61): Possibly a wrong port number configured.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("(2): Unable to connect to server.");
    case QAbstractSocket::SslHandshakeFailedError:
        // The certificate text is used when the handler above recorded one; otherwise the socket's
        // own error string is used.
        return sslErrorText.isEmpty()
                   ? sformat(u"(%ld): TLS handshake failed: %@", long(socketError), errorString)
                   : sformat(u"(%ld): Certificate verification failed: %@", long(socketError), sslErrorText);
    default:
        return sformat(u"(%ld): %@", long(socketError), errorString);
    }
}

QSslCertificate NntpSession::untrustedCertificate() const
{
    QMutexLocker locker(&certificateLock_);
    // A null certificate while no handshake has failed.
    return untrustedCertificate_.value_or(QSslCertificate());
}

QString NntpSession::certificateProblem() const
{
    QMutexLocker locker(&certificateLock_);
    return certificateProblem_;
}

QByteArray NntpSession::authUserCommand() const
{
    // No line end is added here.
    return QByteArrayLiteral("AUTHINFO USER ") + endpoint_.username.toUtf8();
}

QByteArray NntpSession::authPassCommand() const
{
    return QByteArrayLiteral("AUTHINFO PASS ") + endpoint_.password.toUtf8();
}
