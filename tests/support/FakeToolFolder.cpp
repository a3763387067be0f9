/*
 * Writes /bin/sh helper scripts into a folder that ToolLocator uses while the object lives, and
 * reads back what each run left behind. Each script first writes <name>.args (one argument per
 * line), <name>.env and <name>.pid beside itself, then runs the test's shell text. The static
 * helpers build such text, either to print raw bytes or to wait for a file.
 */
#include "support/FakeToolFolder.h"

#include "postprocess/ToolLocator.h"

#include <QDir>
#include <QFile>

namespace {

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A trailing newline would otherwise add an empty last line; a file that cannot be opened
    // gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// `bytes` as a printf format that prints exactly them.
QString printfEscaped(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes)
        out += QString::asprintf("\\%03o", unsigned(uchar(c)));
    return out;
}

} // namespace

FakeToolFolder::FakeToolFolder(const QString& folder) : folder_(folder)
{
    QDir().mkpath(folder_);
    ToolLocator::setHelpersFolder(folder_);
}

FakeToolFolder::~FakeToolFolder()
{
    // An empty path clears the folder that was set on construction.
    ToolLocator::setHelpersFolder(QString());
}

void FakeToolFolder::writeTool(const QString& name, const QString& shellBody)
{
    const QString base = folder_ + QLatin1Char('/') + name;
    QFile f(base);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QString script = QStringLiteral("#!/bin/sh\n");
    // The args file is emptied at the start of each run, so it holds only the last run's
    // arguments.
    script += QStringLiteral(": > '%1.args'\n").arg(base);
    script += QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1.args'; done\n").arg(base);
    script += QStringLiteral("/usr/bin/env > '%1.env'\n").arg(base);
    // $$ is the shell's own process id, which is what recordedPid reads back.
    script += QStringLiteral("echo $$ > '%1.pid'\n").arg(base);
    script += shellBody;
    script += QLatin1Char('\n');
    f.write(script.toUtf8());
    f.close();
    // The script is made readable and runnable by everyone and writable only by its owner.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void FakeToolFolder::writePrintingTool(const QString& name, const QByteArray& output, int exitCode)
{
    writeTool(name, printChunks({output}, 0) + QStringLiteral("exit %1\n").arg(exitCode));
}

QString FakeToolFolder::printChunks(const QList<QByteArray>& chunks, int pauseMs)
{
    QString out;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // A pause goes only between chunks, never before the first; for example, 250 ms becomes
        // "/bin/sleep 0.25".
        if (i > 0 && pauseMs > 0) out += QStringLiteral("/bin/sleep %1\n").arg(double(pauseMs) / 1000.0);
        // printf's format: split into pieces so that no line grows too long.
        for (qsizetype at = 0; at < chunks[i].size(); at += 512)
            out += QStringLiteral("printf '%1'\n").arg(printfEscaped(chunks[i].mid(at, 512)));
    }
    return out;
}

QString FakeToolFolder::waitForFile(const QString& path)
{
    // The loop makes at most 3000 checks 0.05 s apart, which is about 150 seconds, and after that
    // the script goes on regardless.
    return QStringLiteral("n=0; while [ ! -e '%1' ] && [ $n -lt 3000 ]; do /bin/sleep 0.05; n=$((n+1)); done\n")
        .arg(path);
}

QStringList FakeToolFolder::recordedArguments(const QString& name) const
{
    return readLines(folder_ + QLatin1Char('/') + name + QStringLiteral(".args"));
}

QStringList FakeToolFolder::recordedEnvironment(const QString& name) const
{
    return readLines(folder_ + QLatin1Char('/') + name + QStringLiteral(".env"));
}

bool FakeToolFolder::ran(const QString& name) const
{
    return QFile::exists(folder_ + QLatin1Char('/') + name + QStringLiteral(".args"));
}

qint64 FakeToolFolder::recordedPid(const QString& name) const
{
    return readLines(folder_ + QLatin1Char('/') + name + QStringLiteral(".pid")).value(0).toLongLong();
}
