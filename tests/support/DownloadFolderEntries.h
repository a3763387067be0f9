#pragma once

#include <QString>
#include <QStringList>

// The entries of a download folder (hidden ones included, by name) but for
// the program's index of the files on disk, which stays there once a file
// was written: the store and, while the program runs, its write-ahead log.
QStringList entriesBesideTheIndexStore(const QString& folder);
