/*
 * Builds one job tree from the builder's settings: a root, parts_ file parts under it and
 * articles_ articles under each part, with each article linked to both its root and its part.
 * Every "left" counter starts equal to its total, so the tree looks as though nothing has been
 * downloaded yet.
 */
#include "support/DownloadJobBuilder.h"
#include "queue/model/StatusCodes.h"

QueuePtr DownloadJobBuilder::build() const
{
    // silent_ chooses the factory for the root and the parts alike; articles are always made with
    // Segment::create.
    const auto make = [this] { return silent_ ? Queue::createWhithoutStartingObservers() : Queue::create(); };
    const QueuePtr root = make();
    root->setIsNZB(true);
    root->setTitle(title_);
    root->setQid(QStringLiteral("QID-%1").arg(title_));
    root->setTotalfiles(parts_);
    QList<QueuePtr> fileparts;
    fileparts.reserve(parts_);
    for (int p = 0; p < parts_; ++p) {
        const QueuePtr part = make();
        part->setIsFilepart(true);
        part->setQueue(root);
        const QString name = QStringLiteral("%1.%2").arg(title_).arg(p + 1);
        part->setTitle(name);
        part->setFilename(name);
        part->setFid(QStringLiteral("fid-%1-%2").arg(title_).arg(p + 1));
        QList<SegmentPtr> segments;
        segments.reserve(articles_);
        for (int a = 0; a < articles_; ++a) {
            const SegmentPtr s = Segment::create();
            s->setQueue(root);
            s->setFilepart(part);
            s->setSegnr(a + 1);
            s->setSegtotal(articles_);
            s->setBytes(bytes_);
            // Part and article numbers count from 1, so the second article of the first part of
            // "A" is "<A.1.2@test>".
            s->setMid(QStringLiteral("<%1.%2.%3@test>").arg(title_).arg(p + 1).arg(a + 1));
            s->setStatus(ArticleStatus::Queued);
            segments.append(s);
        }
        part->setSegments(segments);
        part->setTotalSegments(articles_);
        part->setTotalSegmentsLeftToDownload(articles_);
        part->setBytes(bytes_ * articles_);
        part->setTotalBytesLeft(bytes_ * articles_);
        part->setStatus(FilePartStatus::Queued);
        fileparts.append(part);
    }
    root->setFileparts(fileparts);
    // This product is taken in qint64 so that it cannot overflow int; for example, 3 parts of 2
    // articles give 6.
    const qint64 total = qint64(parts_) * articles_;
    root->setTotalSegments(total);
    root->setTotalSegmentsLeftToDownload(total);
    // The root's bytes cover every article: 6 articles of 1000 bytes give 6000 here, while each
    // part was given 2000.
    root->setBytes(bytes_ * double(total));
    root->setTotalBytesLeft(bytes_ * double(total));
    root->setStatus(JobStatus::QueuedForDownload);
    return root;
}
