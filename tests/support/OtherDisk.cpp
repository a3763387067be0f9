/*
 * Tells by device number whether the temporary folder lies on a different file system than a given
 * path, and builds paths inside it.
 */
#include "support/OtherDisk.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

dev_t deviceOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

bool OtherDisk::usableFor(const QString& path) const
{
    const dev_t own = deviceOf(path);
    const dev_t other = deviceOf(dir_.path());
    // A failed stat gives 0, which counts as not usable.
    return dir_.isValid() && own != 0 && other != 0 && other != own;
}

QString OtherDisk::at(const QString& relative) const
{
    return QDir(dir_.path()).filePath(relative);
}
