/*
 * Turns a non-nil value into its integer written in decimal; nil stays nil.
 */
#include "controls/IntegerToString.h"

#include "platform/StringFormat.h"

QVariant IntegerToString::transformedValue(const QVariant& value) const
{
    if (isNil(value)) return QVariant();
    return sformat(u"%ld", integerValue(value));
}
