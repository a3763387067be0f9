/*
 * Paints the background of a row in the files pane. An unselected row gets the colour it is given,
 * a half-white line along its top and a faint dark line along its bottom. A selected row gets the
 * active or inactive highlight colour, both read once when the painter is built, and only the
 * bottom line.
 */
#include "ui/queue/TableRowViewQueueFiles.h"

#include "queue/model/Queue.h"

#include <QPainter>

namespace {
void drawBottomLine(QPainter& painter, const QRect& bounds)
{
    // Darken keeps only the darker of line and row at each pixel, so the line can deepen a light
    // row but never lightens a row that is already darker.
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), QColor(0, 0, 0, 26));
}
} // namespace

TableRowViewQueueFiles::TableRowViewQueueFiles()
    : bgColor_(Queue::getFilesPanelRowColorForKey(QStringLiteral("defaultRowColor"))),
      highLightColor_(Queue::getFilesPanelRowColorForKey(QStringLiteral("selectedRowColor"))),
      highLightInactiveColor_(Queue::getFilesPanelRowColorForKey(QStringLiteral("selectedInactiveRowColor")))
{
}

void TableRowViewQueueFiles::drawBackground(QPainter& painter, const QRect& bounds, const QColor& color)
{
    painter.save();
    // An invalid colour leaves the row unfilled, but the two edge lines are still drawn over
    // whatever lies below.
    if (color.isValid()) painter.fillRect(bounds, color);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), QColor(255, 255, 255, 128));
    drawBottomLine(painter, bounds);
    painter.restore();
}

void TableRowViewQueueFiles::drawSelection(QPainter& painter, const QRect& bounds, bool emphasized) const
{
    painter.save();
    const QColor c = emphasized ? highLightColor_ : highLightInactiveColor_;
    // A key that gives no valid colour leaves the selection unfilled; the bottom line is drawn
    // either way.
    if (c.isValid()) painter.fillRect(bounds, c);
    drawBottomLine(painter, bounds);
    painter.restore();
}
