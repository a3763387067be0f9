/*
 * Turns a status code held in a QVariant into its display text for table cells, through
 * QCodeClass's lookup.
 */
#include "queue/model/QStatusToText.h"

#include "queue/model/QCodeClass.h"

QVariant QStatusToText::transformedValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QString(QLatin1String(""));
    bool isNumber = false;
    const qint64 code = value.toLongLong(&isNumber);
    if (!isNumber) return QVariant();
    if (const auto text = QCodeClass::code2Text(code)) return *text;
    return QVariant();
}
