/*
 * Wraps one prepared SQLite statement: the constructor prepares it and records any failure, the
 * bind methods set parameters and keep the first bind error, step() runs it, and the column
 * readers turn the current row into text. When preparing fails, stmt_ stays null, so every later
 * call does nothing or returns an empty or failing value. After a bind failure, step() refuses to
 * run until clearAndReset() clears the bindings and the flag.
 */
#include "core/DBStatement.h"

#include <sqlite3.h>

DBStatement::DBStatement(sqlite3* db, const QString& sql) : db_(db)
{
    // With no connection, only the message is set; errorCode_ stays 0, so callers must check
    // isValid() rather than the code.
    if (!db_) {
        error_ = QStringLiteral("no database connection");
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        errorCode_ = sqlite3_extended_errcode(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    } else if (!stmt_) {
        error_ = QStringLiteral("empty statement");
    }
}

DBStatement::~DBStatement()
{
    sqlite3_finalize(stmt_);
}

void DBStatement::noteBind(int rc)
{
    // Only the first failing bind is kept, so later binds cannot overwrite its message or code.
    if (rc != SQLITE_OK && !bindFailed_) {
        bindFailed_ = true;
        error_ = QString::fromUtf8(sqlite3_errstr(rc));
        errorCode_ = rc;
    }
}

void DBStatement::bindText(int index, const QString& text)
{
    if (!stmt_) return;
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is freed when this method
    // returns.
    noteBind(sqlite3_bind_text64(stmt_, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8));
}

void DBStatement::bindInteger(int index, qint64 value)
{
    if (stmt_) noteBind(sqlite3_bind_int64(stmt_, index, sqlite3_int64(value)));
}

void DBStatement::bindDouble(int index, double value)
{
    if (stmt_) noteBind(sqlite3_bind_double(stmt_, index, value));
}

void DBStatement::bindNull(int index)
{
    if (stmt_) noteBind(sqlite3_bind_null(stmt_, index));
}

void DBStatement::bindValue(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        bindInteger(index, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Stored as SQLite's signed 64-bit integer, bit for bit.
        bindInteger(index, qint64(value.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        break;
    default:
        bindText(index, value.toString());
        break;
    }
}

void DBStatement::bindValues(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bindValue(i + 1, values[i]);
}

bool DBStatement::isReadOnly() const
{
    return stmt_ && sqlite3_stmt_readonly(stmt_) != 0;
}

int DBStatement::step()
{
    if (!stmt_) return SQLITE_MISUSE;
    // SQLite is not called here, so error_ keeps the bind's message.
    if (bindFailed_) return SQLITE_RANGE;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        errorCode_ = rc;
    }
    return rc;
}

void DBStatement::clearAndReset()
{
    if (!stmt_) return;
    sqlite3_clear_bindings(stmt_);
    sqlite3_reset(stmt_);
    // Resetting the flag lets the next row be stepped after a failed bind.
    bindFailed_ = false;
}

int DBStatement::columnCount() const
{
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

QString DBStatement::columnText(int column) const
{
    if (!stmt_) return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text) return QStringLiteral("");
    // sqlite3_column_bytes is called after sqlite3_column_text, so it gives the UTF-8 length of
    // that text.
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QStringList DBStatement::rowTexts() const
{
    QStringList row;
    const int n = columnCount();
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row.append(columnText(i));
    return row;
}
