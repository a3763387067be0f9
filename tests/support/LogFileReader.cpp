/*
 * Reads the log file afresh on every call, so each answer reflects what has been written so far.
 * lines() is the base that the filters build on: warnedEndingWith narrows warningsAbout, which
 * narrows linesContaining. A file that cannot be opened gives empty lists and a count of 0.
 */
#include "support/LogFileReader.h"

#include <algorithm>

#include <QFile>

QStringList LogFileReader::lines() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Splitting "a\nb\n" leaves a trailing empty piece, which is dropped to give 2 lines, the same
    // as lineCount(). An empty file gives one empty piece and so no lines.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

qsizetype LogFileReader::lineCount() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    qsizetype count = 0;
    // Starting from '\n' makes an empty file count 0. For "a\nb" there is one '\n' and the last
    // byte is 'b', giving 2.
    char last = '\n';
    QByteArray block;
    while (!(block = f.read(1 << 16)).isEmpty()) {
        count += block.count('\n');
        last = block.back();
    }
    // A last line without its line end is a line too.
    return last == '\n' ? count : count + 1;
}

QStringList LogFileReader::linesWithMessage(const QString& message) const
{
    QStringList out;
    for (const QString& line : lines()) {
        // "<level> HH:mm:ss.SSS | [Class method]message"
        const qsizetype bar = line.indexOf(QLatin1String(" | ["));
        // The message starts after the first ']' that follows the bar, so a ']' inside the message
        // stays part of it.
        const qsizetype close = bar < 0 ? -1 : line.indexOf(QLatin1Char(']'), bar);
        if (close >= 0 && line.mid(close + 1) == message) out.append(line);
    }
    return out;
}

QStringList LogFileReader::linesContaining(const QString& text) const
{
    QStringList out;
    for (const QString& line : lines()) {
        if (line.contains(text)) out.append(line);
    }
    return out;
}

QStringList LogFileReader::warningsAbout(const QString& title) const
{
    QStringList out;
    // "[WARN]" and the title may each appear anywhere in the line, including inside the message
    // text.
    for (const QString& line : linesContaining(QStringLiteral("[WARN]"))) {
        if (line.contains(title)) out.append(line);
    }
    return out;
}

bool LogFileReader::warnedEndingWith(const QString& title, const QString& ending) const
{
    const QStringList warned = warningsAbout(title);
    return std::any_of(warned.begin(), warned.end(),
                       [&](const QString& line) { return line.endsWith(ending); });
}
