/*
 * Maps a stored checkbox value to its check state, and gives the value a click yields: 0 becomes
 * 1, anything else 0.
 */
#include "ui/core/FilepartCheckbox.h"

#include "queue/model/Queue.h"

Qt::CheckState FilepartCheckbox::stateOf(qint64 checkbox)
{
    if (checkbox == 1) return Qt::Checked;
    return checkbox == Queue::kCheckboxDeciding ? Qt::PartiallyChecked : Qt::Unchecked;
}

qint64 FilepartCheckbox::afterClick(qint64 checkbox)
{
    return checkbox == 0 ? 1 : 0;
}
