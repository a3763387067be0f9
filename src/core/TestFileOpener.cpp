/*
 * When the environment variable is set, replaces the program's file opener with one that records
 * each path in the named file.
 */
#include "core/TestFileOpener.h"

#include "core/Logger.h"
#include "core/Utils.h"

#include <QByteArray>
#include <QFile>

void TestFileOpener::installFromEnvironment()
{
    const QString record = QFile::decodeName(qgetenv("BINORAMA_TEST_OPENED_FILES"));
    if (record.isEmpty()) return;
    Utils::setFileOpener([record](const QString& path) {
        QFile out(record);
        // The record file is opened in append mode for each path, so paths from every call add up.
        // The answer is false when the open or the write fails.
        const bool written =
            out.open(QIODevice::Append | QIODevice::Text) && out.write(path.toUtf8() + '\n') > 0;
        BLOG(2, "Opened for the test: %@", path);
        return written;
    });
}
