/*
 * Paints the Subject cell and handles clicks on its checkbox. Painting draws the row's background
 * and selection through the style, then stacks the checkbox artwork images in a fixed 14 px box.
 * After that it draws the elided title, with translucent black bars behind the search matches.
 * Highlight state comes from settings, and the view refreshes it by calling readHighlightSettings
 * at the start of each of its paints. A left-button release on the checkbox emits checkboxClicked
 * with the item's number and the state the click leads to; the view handles the rest.
 */
#include "ui/search/page/OutlineCVSearchSubject.h"

#include "controls/Artwork.h"
#include "controls/CheckBoxCellGray.h"
#include "platform/UserDefaults.h"
#include "ui/core/FilepartCheckbox.h"
#include "ui/search/page/OutlineViewSearchModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

OutlineCVSearchSubject::OutlineCVSearchSubject(QObject* parent) : QStyledItemDelegate(parent)
{
    setObjectName(QStringLiteral("subjectCellView"));
}

QRect OutlineCVSearchSubject::checkBoxRect(const QRect& cell)
{
    // Box is 14×14, 2 px in from the cell's left edge and centred vertically; a 20 px high cell at
    // top 100 gives a box top of 103.
    return {cell.left() + 2, cell.top() + (cell.height() - 14) / 2, 14, 14};
}

void OutlineCVSearchSubject::readHighlightSettings()
{
    const UserDefaults& d = UserDefaults::standard();
    highlighting_ = d.boolForKey(QStringLiteral("enableSearchTextHighlighting"));
    pattern_ = d.stringForKey(QStringLiteral("lastSearchString"));
    // The setting is a percentage: 40 gives an alpha of 0.4, and anything above 100 or below 0 is
    // clamped to 1.0 or 0.0.
    darkness_ = std::clamp(d.doubleForKey(QStringLiteral("dpSearchTextHighlightingDarkness")) / 100.0, 0.0, 1.0);
}

QList<QPair<int, int>> OutlineCVSearchSubject::highlightSearchKeywordInText(const QString& text)
{
    if (!highlighting_) return {};
    // With highlighting off there are no ranges. Otherwise paint reads each pair as a start and a
    // length in title characters.
    return highlighter_.matches(text, pattern_);
}

void OutlineCVSearchSubject::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QueuePtr item = index.data(OutlineViewSearchModel::ItemRole).value<QueuePtr>();
    // Rows with no item draw nothing at all, not even the background.
    if (!item) return;
    // Background and selection as every other cell of the row.
    opt.text.clear();
    // Text and check indicator are removed so the style paints only background and selection; the
    // box and title are drawn by hand below.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    painter->save();
    const QRect box = checkBoxRect(option.rect);
    const Qt::CheckState state = FilepartCheckbox::stateOf(item->checkbox());
    // The enabled flag is the inverse of checkboxDisabled; every returned image is drawn into the
    // same box, one over the other.
    for (const QString& name : CheckBoxCellGray::imageNamesFor(!item->checkboxDisabled(), state))
        painter->drawPixmap(box, Artwork::pixmap(name, box.size()));

    // Text starts 6 px right of the box and stops 2 px short of the cell. For a cell at left 0,
    // box.right() is 15, so text begins at x 21.
    const QRect textRect = option.rect.adjusted(box.right() - option.rect.left() + 6, 0, -2, 0);
    const QString title = item->title();
    const QString shown = option.fontMetrics.elidedText(title, Qt::ElideRight, textRect.width());
    // paint is const but the highlight helper is not, hence the const_cast.
    const QList<QPair<int, int>> ranges = const_cast<OutlineCVSearchSubject*>(this)->highlightSearchKeywordInText(title);
    // An elided string ends with one ellipsis character, so only shown.size() - 1 title characters
    // remain. "Holiday photos" shown as "Holiday…" gives 7, and matches past it are not marked.
    const int visible = shown == title ? int(title.size()) : int(shown.size()) - 1;
    const int baseline = textRect.top() + (textRect.height() - option.fontMetrics.height()) / 2;
    if (!ranges.isEmpty()) {
        QColor mark(0, 0, 0);
        mark.setAlphaF(float(darkness_));
        for (const auto& [start, length] : ranges) {
            // The loop stops at the first range that begins at or past the visible prefix; any
            // range listed after it is not drawn.
            if (start >= visible) break;
            const int end = std::min(start + length, visible);
            // Bar edges are the pixel widths of the title prefixes up to the match's start and its
            // clipped end.
            const int x0 = option.fontMetrics.horizontalAdvance(title.left(start));
            const int x1 = option.fontMetrics.horizontalAdvance(title.left(end));
            painter->fillRect(QRect(textRect.left() + x0, baseline, x1 - x0, option.fontMetrics.height()), mark);
        }
    }
    // Selected rows use the palette's highlighted-text colour so the title stays readable on the
    // selection fill.
    painter->setPen(opt.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

bool OutlineCVSearchSubject::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    // All other events, keys included, go on to the view's default handling.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Hit area is the box grown by 3 px on every side, 20×20 in all; clicks outside it select or
    // open the row as usual.
    if (mouse->button() != Qt::LeftButton ||
        !checkBoxRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint()))
        return false;
    // The box takes its own clicks: they neither select nor open the row.
    if (event->type() != QEvent::MouseButtonRelease) return true;
    const QueuePtr item = index.data(OutlineViewSearchModel::ItemRole).value<QueuePtr>();
    // A disabled or missing item still swallows the click so the row is not selected through the
    // box.
    if (!item || item->checkboxDisabled()) return true;
    // afterClick gives the state the click moves the checkbox to; the view looks the item up again
    // by this number.
    Q_EMIT checkboxClicked(item->qidnr(), FilepartCheckbox::afterClick(item->checkbox()));
    return true;
}
