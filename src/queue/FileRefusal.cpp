#include "queue/FileRefusal.h"

#include "platform/StringFormat.h"

#include <QStringList>

#include <algorithm>

namespace {

QString cannotOf(const FileRefusal& r)
{
    return r.notOnTheDisk ? QStringLiteral("cannot be opened") : r.cannot;
}

bool sameReason(const FileRefusal& a, const FileRefusal& b)
{
    return a.notOnTheDisk == b.notOnTheDisk && a.cannot == b.cannot && a.because == b.because &&
           a.remedy == b.remedy;
}

// "b, c and d", or "b, c, d and 5 more".
QString namesOf(const QStringList& names)
{
    const qsizetype listed = std::min<qsizetype>(names.size(), FileRefusal::kNamesListed);
    const QStringList shown = names.mid(0, listed);
    const qsizetype rest = names.size() - listed;
    if (rest > 0) return sformat(u"%@ and %ld more", shown.join(QStringLiteral(", ")), long(rest));
    if (shown.size() == 1) return shown.first();
    return sformat(u"%@ and %@", shown.mid(0, shown.size() - 1).join(QStringLiteral(", ")), shown.last());
}

} // namespace

QString FileRefusal::sentence() const
{
    if (isEmpty()) return QString();
    if (notOnTheDisk)
        return sformat(u"%@ cannot be opened: it is no longer on the disk, and %@. %@", file, because,
                       remedy);
    return sformat(u"%@ %@: %@. %@", file, cannot, because, remedy);
}

FileRefusal::Told FileRefusal::toldOf(const QList<FileRefusal>& refusals)
{
    Told told;
    if (refusals.isEmpty()) return told;
    const QString cannot = cannotOf(refusals.first());
    bool oneCannot = true;
    for (const FileRefusal& r : refusals)
        oneCannot = oneCannot && cannotOf(r) == cannot;
    if (refusals.size() == 1)
        told.title = sformat(u"The file %@.", cannot);
    else if (oneCannot)
        told.title = sformat(u"%ld files %@.", long(refusals.size()), cannot);
    else
        told.title = sformat(u"%ld files are left as they were.", long(refusals.size()));

    // By reason, in the order each was first met.
    QList<QList<const FileRefusal*>> groups;
    for (const FileRefusal& r : refusals) {
        auto it = std::find_if(groups.begin(), groups.end(), [&r](const QList<const FileRefusal*>& g) {
            return sameReason(*g.first(), r);
        });
        if (it == groups.end())
            groups.append({&r});
        else
            it->append(&r);
    }
    QStringList paragraphs;
    for (const QList<const FileRefusal*>& group : std::as_const(groups)) {
        QString paragraph = group.first()->sentence();
        if (group.size() > 1) {
            QStringList others;
            for (qsizetype i = 1; i < group.size(); ++i)
                others << group[i]->file;
            paragraph += sformat(u" The same holds for %@.", namesOf(others));
        }
        paragraphs << paragraph;
    }
    told.info = paragraphs.join(QStringLiteral("\n\n"));
    return told;
}
