// The search service's reply parsers: search results, a file's articles, a
// one-file result's parts, and the NZB export list.
#include "FuzzSupport.h"

#include "core/Utils.h"
#include "queue/model/Queue.h"
#include "search/DeepLookupChildsParser.h"
#include "search/DeepLookupContentParser.h"
#include "search/DeepLookupMidsParser.h"
#include "search/NZBExportParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is read as UTF-8 or Latin-1 once, and the same optional text goes to all four
    // parsers.
    const std::optional<QString> text = Utils::textFromUtf8OrLatin1(fuzz::bytes(data, size));
    (void)DeepLookupContentParser().parseSearchResult(text);
    (void)NZBExportParser().parseSearchResult(text);
    // A fresh job on each input, so nothing one input leaves in it carries over to the next.
    const QueuePtr job = Queue::create();
    job->setTitle(QStringLiteral("fuzz"));
    (void)DeepLookupChildsParser().parseQueryResult(text, job);
    // The part's fid is set to the same key, "1", that the map passed to the mids parser files it
    // under.
    const QueuePtr part = Queue::create();
    part->setFid(QStringLiteral("1"));
    (void)DeepLookupMidsParser().parseQueryResult(text, FilepartsByFid{{QStringLiteral("1"), part}});
    fuzz::afterInput();
    return 0;
}
