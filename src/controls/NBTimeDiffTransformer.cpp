/*
 * Shows how long ago a Unix time was, in whole seconds, minutes, hours, days or years, counted
 * from the system clock or from a given now.
 */
#include "controls/NBTimeDiffTransformer.h"

#include "core/Utils.h"
#include "platform/StringFormat.h"

#include <QDateTime>

#include <cmath>

QVariant NBTimeDiffTransformer::transformedValue(const QVariant& value) const
{
    if (isNil(value)) return QVariant();
    bool ok = false;
    const double t = doubleValue(value, &ok);
    // A value that cannot be read as a number gives an empty string rather than nil.
    if (!ok) return QString();
    return timeSinceNow(t);
}

QString NBTimeDiffTransformer::timeSinceNow(double unixTime)
{
    return timeSinceNow(unixTime, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

QString NBTimeDiffTransformer::timeSinceNow(double unixTime, double now)
{
    if (std::isnan(unixTime) || std::isnan(now)) return QString();
    const float x = float(now - unixTime);
    const auto whole = [](double v) { return Utils::clampToInt32(std::floor(v)); };
    if (x < 60) return sformat(u"%d seconds", whole(x));
    if (x < 3600) return sformat(u"%d minutes", whole(x / 60.0));
    if (x < 86400) return sformat(u"%d hours", whole(x / 3600.0));
    // Days run up to 157680000 s, which is five 365-day years; 90000 s reads "1 days".
    if (x < 157680000) return sformat(u"%d days", whole(x / 86400.0));
    return sformat(u"%d years", whole(x / 31536000.0));
}
