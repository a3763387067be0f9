#pragma once

#include <Qt>
#include <QtGlobal>

// A file part's checkbox as the pages show it and as a click turns it:
// ticked (1), not (0), or mixed while the scheduler decides on a written file
// the user deselected and ticked again (Queue::kCheckboxDeciding: its file is
// read to take it back as written). A click on a mixed box turns it off,
// which withdraws the request.
class FilepartCheckbox
{
public:
    static Qt::CheckState stateOf(qint64 checkbox);
    static qint64 afterClick(qint64 checkbox);
};
