#pragma once

#include <QList>
#include <QString>

// Why a file part the user asked for is left as it was, in the words the
// user is told: the file, what cannot be done with it, why, and what would
// get it anew ("notes.nfo" "cannot be downloaded again": "its articles are
// no longer kept (...)". "Opening the NZB again downloads the whole job
// anew."). Empty when nothing stands in the way.
struct FileRefusal
{
    QString file;
    QString cannot;
    QString because;
    QString remedy;
    // Asked to be opened, the file is nowhere on the disk, and this is why
    // it cannot be fetched either.
    bool notOnTheDisk = false;

    bool isEmpty() const { return because.isEmpty(); }
    // "<file> <cannot>: <because>. <remedy>", or, not on the disk, "<file>
    // cannot be opened: it is no longer on the disk, and <because>. <remedy>";
    // empty when nothing stands in the way.
    QString sentence() const;

    // What one command tells of the files it could not have: the dialog's
    // title and text. Files refused for the same reason are told once, the
    // first of them in full, the others by the first few names and the
    // count of the rest; each other reason after it the same way.
    struct Told
    {
        QString title;
        QString info;
    };
    static Told toldOf(const QList<FileRefusal>& refusals);
    // The names listed after the first file of a reason.
    static constexpr int kNamesListed = 3;
};
