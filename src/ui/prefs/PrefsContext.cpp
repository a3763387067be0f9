/*
 * Copies each of the five controller pointers from the running engine into a fresh context. The
 * engine keeps ownership of them.
 */
#include "ui/prefs/PrefsContext.h"

#include "engine/EngineControllers.h"

PrefsContext PrefsContext::fromEngine(const EngineControllers& engine)
{
    PrefsContext context;
    context.queueController = engine.queueController();
    context.nntpServersController = engine.nntpServersController();
    context.statsUsageController = engine.statsUsageController();
    context.downloadHistoryController = engine.downloadHistoryController();
    context.cleanupItemsController = engine.cleanupItemsController();
    return context;
}
