/*
 * Shows a value as its decimal integer; going back, it keeps only ASCII digits before reading the
 * number.
 */
#include "controls/NumbersOnlyTransformer.h"

#include "platform/StringFormat.h"

QVariant NumbersOnlyTransformer::transformedValue(const QVariant& value) const
{
    return sformat(u"%ld", integerValue(value));
}

QVariant NumbersOnlyTransformer::reverseTransformedValue(const QVariant& value) const
{
    QString digits;
    // Signs and separators are dropped, so "-1,234" leaves the text "1234".
    for (QChar c : value.toString()) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return sformat(u"%ld", integerValue(digits));
}
