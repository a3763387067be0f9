/*
 * Paints the full-width background of each search row. A selected row gets the active or inactive
 * selection colour, taken from the queue settings at construction; any other row gets its own
 * state colour. Then it adds an optional hover darkening and the table's bottom separator. The
 * hover settings are read at construction and again on either of two notifications, each time
 * emitting needsDisplay so the view repaints. The destructor removes the observer.
 */
#include "ui/search/page/OutlineRowViewSearch.h"

#include "controls/TableRowViewLight.h"
#include "platform/NotificationHub.h"
#include "platform/UserDefaults.h"
#include "queue/model/Queue.h"

#include <QPainter>

OutlineRowViewSearch::OutlineRowViewSearch(QObject* parent)
    : QObject(parent),
      highLightColor_(Queue::getDPRowColorForKey(QStringLiteral("selectedRowColor"))),
      highLightInactiveColor_(Queue::getDPRowColorForKey(QStringLiteral("selectedInactiveRowColor")))
{
    readHoverSettings();
    NotificationHub& hub = NotificationHub::defaultCenter();
    for (const char* name : {"EnableDPRowHoverChangeNotification", "DPRowHoverDarknessChangeNotification"})
        hub.addObserver(QString::fromLatin1(name), this, [this](const Notification&) {
            readHoverSettings();
            Q_EMIT needsDisplay();
        });
}

OutlineRowViewSearch::~OutlineRowViewSearch()
{
    NotificationHub::defaultCenter().removeObserver(this);
}

void OutlineRowViewSearch::readHoverSettings()
{
    const UserDefaults& d = UserDefaults::standard();
    mouseHoverEnabled_ = d.boolForKey(QStringLiteral("enableDPRowHover"));
    // Darkness is stored as an integer percent; 30 becomes 0.3, drawn as a black fill with alpha
    // 76.
    hoverDarkness_ = std::clamp(double(d.integerForKey(QStringLiteral("dpRowHoverDarkness"))) / 100.0, 0.0, 1.0);
}

void OutlineRowViewSearch::drawRow(QPainter& painter, const QRect& bounds, const QColor& bgColor, bool selected,
                                   bool emphasized, bool mouseInside) const
{
    const QColor fill = selected ? (emphasized ? highLightColor_ : highLightInactiveColor_) : bgColor;
    painter.save();
    // An invalid colour, such as a row with no state colour, leaves the background unpainted.
    if (fill.isValid()) painter.fillRect(bounds, fill);
    // The hover fill stops one pixel short so the bottom separator keeps its own colour.
    const QRect above(bounds.left(), bounds.top(), bounds.width(), bounds.height() - 1);
    if (mouseHoverEnabled_ && mouseInside) painter.fillRect(above, QColor(0, 0, 0, int(hoverDarkness_ * 255)));
    painter.restore();
    TableRowViewLight::drawBottomLine(painter, bounds);
}
