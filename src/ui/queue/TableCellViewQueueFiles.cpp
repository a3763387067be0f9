#include "ui/queue/TableCellViewQueueFiles.h"

#include "controls/Artwork.h"
#include "controls/CheckBoxCellGray.h"
#include "controls/ProgressBarSimple.h"
#include "controls/SRGB.h"
#include "controls/ViewSimpleProgressBarBG.h"
#include "core/Utils.h"
#include "ui/core/FilepartCheckbox.h"
#include "ui/queue/QueueFilesTableModel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TableCellViewQueueFiles::TableCellViewQueueFiles(QueueFilesTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
    setObjectName(identifier());
}

QColor TableCellViewQueueFiles::shortfallColor()
{
    return srgb(0.7, 0.13, 0.13);
}

QRect TableCellViewQueueFiles::checkBoxRect(const QRect& row)
{
    return {row.left() + 8, row.top() + (row.height() - 14) / 2, 14, 14};
}

QRect TableCellViewQueueFiles::progressBarRect(const QRect& row)
{
    return {row.left() + 30, row.bottom() - 10, std::max(0, row.width() - 40), 5};
}

QSize TableCellViewQueueFiles::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void TableCellViewQueueFiles::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QueueFilesRow& row = model_->rowView(index.row());
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    if (selected)
        rowView_.drawSelection(*painter, r, active);
    else
        TableRowViewQueueFiles::drawBackground(*painter, r, row.colorRow);

    painter->save();
    const QRect box = checkBoxRect(r);
    const Qt::CheckState state = FilepartCheckbox::stateOf(row.checkbox);
    for (const QString& name : CheckBoxCellGray::imageNamesFor(!row.checkboxDisabled, state))
        painter->drawPixmap(box, Artwork::pixmap(name, box.size()));

    // White on the selection of the window in front; on the light grey of an
    // inactive window's selection it would not read.
    const bool onStrongSelection = selected && active;
    const QColor text = onStrongSelection ? QColor(Qt::white) : grey(0.2);
    // A file that lacks something says so in red in place of its size (its
    // size and the whole reason are in its tool tip), and its bar, as long
    // as its articles came in, is red too.
    const bool lacking = !row.shortfall.isEmpty();
    const QColor stateColor = lacking && !onStrongSelection ? shortfallColor() : text;
    QFont font = option.font;
    painter->setFont(font);
    const QString right = lacking ? row.shortfallLabel : Utils::formatBytes(row.bytes);
    const int rightWidth = option.fontMetrics.horizontalAdvance(right) + 4;
    const QRect line(r.left() + 30, r.top() + 4, r.width() - 40, option.fontMetrics.height());
    painter->setPen(stateColor);
    painter->drawText(line.adjusted(line.width() - rightWidth, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                      right);
    painter->setPen(text);
    const QRect nameRect = line.adjusted(0, 0, -rightWidth - 6, 0);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(row.filename, Qt::ElideMiddle, nameRect.width()));

    // The bar's white track, then the part's progress over it.
    const QRect bar = progressBarRect(r);
    ViewSimpleProgressBarBG::paint(*painter, bar, grey(0.75));
    ProgressBarSimple::paint(*painter, bar, double(row.progress), 100.0,
                             lacking ? shortfallColor() : row.colorProgressBar);
    painter->restore();
}

bool TableCellViewQueueFiles::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !checkBoxRect(option.rect).adjusted(-4, -4, 4, 4).contains(
                                                 mouse->position().toPoint()))
        return false;
    // The box takes its own clicks: they neither select nor open the row.
    if (event->type() != QEvent::MouseButtonRelease) return true;
    const QueuePtr part = model_->partAt(index.row());
    if (!part || part->checkboxDisabled()) return true;
    part->setCheckbox(FilepartCheckbox::afterClick(part->checkbox()));
    Q_EMIT checkboxClicked(part->qidnr());
    return true;
}
