/*
 * Formatting and small helpers. Sizes and rates go through one table-driven scaler, ages become
 * relative text, and doubles are clamped to integers. Opening a file goes either to the messages
 * viewer or to a replaceable opener guarded by a mutex. The restart helper starts a detached shell
 * that sleeps and then runs the program again, while this instance quits through the event loop.
 */
#include "core/Utils.h"

#include "platform/NotificationHub.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QStringDecoder>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

struct SizeFamily
{
    std::initializer_list<const char*> units;
    double divisor;
    bool strict; // next unit while value > limit (else >=)
    double limit;
    const char16_t* scaledFormat;
};

QString formatWithFamily(double value, const SizeFamily& family)
{
    // NaN and values above the largest float print as 0: formatBytes on NaN gives "0 B".
    if (std::isnan(value) || value > 3.4028234663852886e38)
        value = 0;
    const auto* units = family.units.begin();
    const size_t count = family.units.size();
    size_t index = 0;
    // Divides until the value no longer passes the limit or the last unit is reached: 1,500,000
    // with kBytes becomes 1500 (KB), then 1.5, printed "1.50 MB". A strict family keeps exactly
    // 1000 in the lower unit ("1000 B"), while a non-strict one moves on ("1.00 Kb/s").
    while (index + 1 < count && (family.strict ? value > family.limit : value >= family.limit)) {
        value /= family.divisor;
        ++index;
    }
    // Unscaled values print as whole numbers, truncated toward zero: 999.7 gives "999 B".
    if (index == 0)
        return sformat(u"%d %@", Utils::clampToInt64(value), units[0]);
    return sformat(QStringView(family.scaledFormat), value, units[index]);
}

const SizeFamily kBytes{{"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"}, 1000.0, true, 1000.0, u"%4.2f %@"};
const SizeFamily kMiBytes{{"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"}, 1024.0, true, 1024.0, u"%.1f %@"};
const SizeFamily kBits{{"bps", "Kb/s", "Mb/s", "Gb/s"}, 1000.0, false, 1000.0, u"%4.2f %@"};
const SizeFamily kBytesPerSecond{{"Bps", "KB/s", "MB/s", "GB/s"}, 1000.0, false, 1000.0, u"%4.2f %@"};

std::mutex openerMutex;
Utils::FileOpener& fileOpener()
{
    // The default opener hands a file URL to the desktop; setFileOpener replaces it, as
    // TestFileOpener does.
    static Utils::FileOpener opener = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

} // namespace

std::int32_t Utils::clampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are compared as doubles before the cast, because casting an out-of-range double
    // to an integer is undefined.
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t Utils::clampToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 9.2233720368547758e18 is 2^63, one past the largest int64, so >= catches every value that
    // does not fit.
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

QString Utils::formatBytes(double bytes)
{
    return formatWithFamily(bytes, kBytes);
}

QString Utils::formatMiBytes(double bytes)
{
    return formatWithFamily(bytes, kMiBytes);
}

QString Utils::formatBitsPerSecond(double bitsPerSecond)
{
    return formatWithFamily(bitsPerSecond, kBits);
}

QString Utils::formatBytesPerSecond(double bytesPerSecond)
{
    return formatWithFamily(bytesPerSecond, kBytesPerSecond);
}

QString Utils::timeFormatter(std::int64_t unixTime)
{
    return timeFormatter(unixTime, QDateTime::currentSecsSinceEpoch());
}

QString Utils::timeFormatter(std::int64_t unixTime, std::int64_t now)
{
    float age = float(double(now) - double(unixTime));
    // A time in the future, or a NaN age, reads as 0 seconds.
    if (!(age > 0.0f))
        age = 0.0f;
    // Anything older than 31 days (2678400 s) shows as a date instead.
    if (age > 2678400.0f)
        return QDateTime::fromSecsSinceEpoch(unixTime).toString(QStringLiteral("yyyy-MM-dd"));
    struct Step
    {
        float below;
        float step;
        const char16_t* one;
        const char16_t* many;
    };
    // Each row counts whole units below its bound: 7200 s is under 86400, so floor(7200 / 3600) =
    // 2 gives "2 hours", and 90 s gives "1 minute". The last bound is 2678400.5, so exactly
    // 2678400 s, which is not above the date cutoff, still gives "31 days".
    static const Step steps[] = {
        {60.0f, 1.0f, u"%d second", u"%d seconds"},
        {3600.0f, 60.0f, u"%d minute", u"%d minutes"},
        {86400.0f, 3600.0f, u"%d hour", u"%d hours"},
        {2678400.5f, 86400.0f, u"%d day", u"%d days"},
    };
    for (const Step& s : steps) {
        if (age < s.below) {
            const int n = clampToInt32(std::floor(age / s.step));
            return sformat(QStringView(n == 1 ? s.one : s.many), n);
        }
    }
    return QString();
}

QString Utils::unixTimeToDate(std::int64_t unixTime, bool includeSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixTime).toString(
        includeSeconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

void Utils::setFileOpener(FileOpener opener)
{
    std::lock_guard<std::mutex> guard(openerMutex);
    fileOpener() = std::move(opener);
}

void Utils::executeFile(const QString& folder, const QString& filename, const QVariant& filepart)
{
    if (folder.isEmpty() || filename.isEmpty())
        return;
    const QString path = QDir(folder).filePath(filename);
    const QString extension = QFileInfo(filename).suffix().toLower();
    UserDefaults& defaults = UserDefaults::standard();
    // Text files whose folder's last name equals the textFolder setting go to the messages viewer
    // through a notification, with filepart passed on or an empty string in its place.
    if (QFileInfo(folder).fileName() == defaults.stringForKey(QStringLiteral("textFolder")) &&
        extension == QLatin1String("txt")) {
        QVariantMap dict;
        dict.insert(QStringLiteral("filepart"),
                    filepart.isValid() ? filepart : QVariant(QString()));
        dict.insert(QStringLiteral("filepath"), path);
        NotificationHub::defaultCenter().post(QStringLiteral("OpenMessagesViewer"), nullptr,
                                              {{QStringLiteral("dict"), dict}});
        return;
    }
    // The opener is copied under the lock and called outside it, so a slow open does not hold the
    // mutex, and an opener that calls setFileOpener does not deadlock.
    FileOpener opener;
    {
        std::lock_guard<std::mutex> guard(openerMutex);
        opener = fileOpener();
    }
    // The desktop has no fixed image viewer; images open with the handler
    // the desktop names for their type, like every other file.
    opener(path);
}

void Utils::shutdownAppAndRelaunchAfterDelay(float delay)
{
    // The program's path goes in as an argument of the shell, never inside
    // the command text, so no path can change what the shell runs.
    const QString program = QCoreApplication::applicationFilePath();
    // sh -c receives "sh" as $0, the delay as $1 and the program path as $2; a delay of 2.5 runs
    // "sleep 2.500000".
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep \"$1\"; exec \"$2\""),
                             QStringLiteral("sh"), sformat(u"%f", double(delay)), program});
    // quit is queued, so it runs from the event loop after this call returns.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

QString Utils::textFromUtf8OrLatin1(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Any invalid UTF-8 sends the whole text to Latin-1, which maps every byte to a character and
    // cannot fail.
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), bytes.size());
}
