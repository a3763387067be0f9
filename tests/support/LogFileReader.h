#pragma once

#include <QString>
#include <QStringList>

// The lines of the log file as a test sees them.
class LogFileReader
{
public:
    explicit LogFileReader(QString path) : path_(std::move(path)) {}

    QStringList lines() const;
    // How many lines lines() would give, read a block at a time: a
    // benchmark that counts the lines of a big log does not hold it.
    qsizetype lineCount() const;
    // Lines whose message (the text after the caller) is exactly `message`.
    QStringList linesWithMessage(const QString& message) const;
    // Lines that contain `text` anywhere.
    QStringList linesContaining(const QString& text) const;
    // The warnings ("[WARN]" lines) that name `title`.
    QStringList warningsAbout(const QString& title) const;
    // A warning that names `title` ends with `ending` (the end of a job
    // telling what it lacks: "Partial finished :: <title> (1 file missing)").
    bool warnedEndingWith(const QString& title, const QString& ending) const;

private:
    QString path_;
};
