/*
 * Maps an article status number to its display text. Only the ArticleStatus codes have texts; a
 * job or file-part code passed here gets no text rather than a fallback string.
 */
#include "queue/model/SCodeClass.h"

#include "queue/model/StatusCodes.h"

std::optional<QString> SCodeClass::code2Text(qint64 code)
{
    switch (code) {
    case ArticleStatus::NotSet:
        return QStringLiteral("Not set");
    case ArticleStatus::Downloading:
        return QStringLiteral("Downloading");
    case ArticleStatus::Downloaded:
        return QStringLiteral("Downloaded");
    case ArticleStatus::Cancelled:
        return QStringLiteral("Cancelled");
    case ArticleStatus::Uploading:
        return QStringLiteral("Uploading");
    case ArticleStatus::Uploaded:
        return QStringLiteral("Uploaded");
    case ArticleStatus::Queued:
        return QStringLiteral("Queued");
    case ArticleStatus::Missing:
        return QStringLiteral("Missing");
    // A number with no case here, such as 3, gives std::nullopt.
    default:
        return std::nullopt;
    }
}
