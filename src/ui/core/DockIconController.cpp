/*
 * Draws the application's icon tile and publishes it as the window icon and as a launcher update
 * on the session bus. Setters store a picture, a progress value or a badge, and each one calls
 * display(). display() redraws the whole tile from these fields: either the plain application
 * icon, or, with a picture set, the faded picture under a progress bar and a percent label. A red
 * badge is added whenever its text is not empty.
 */
#include "ui/core/DockIconController.h"

#include "controls/Artwork.h"
#include "controls/CoreArtwork.h"
#include "platform/StringFormat.h"
#include "ui/core/ProgressBarRounded.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPainter>

#include <algorithm>
#include <cmath>

DockIconController::DockIconController(QObject* parent) : QObject(parent)
{
    display();
}

DockIconController::~DockIconController() = default;

// Gives the share of maxValue already done, rounded up and held to 0..100: maxValue 3 with 2 left
// gives ceil(33.3) = 34. A maxValue of 0 makes the product infinite or NaN; that yields 100 when
// it is positive infinity and 0 otherwise.
qint64 DockIconController::percentDone(double maxValue, double left)
{
    const double percent = std::ceil((maxValue - left) * (100 / maxValue));
    if (!std::isfinite(percent))
        return percent > 0 ? 100 : 0;
    return qint64(std::clamp(percent, 0.0, 100.0));
}

QString DockIconController::percentText(qint64 percent)
{
    // Below 100 the number carries a percent sign ("75%"); at 100 it is shown bare ("100").
    return percent < 100 ? sformat(u"%ld%%", percent) : sformat(u"%ld", percent);
}

void DockIconController::changeDockIconTo(const QImage& image)
{
    picture_ = image;
    display();
}

void DockIconController::progressbarValue(double left)
{
    const qint64 percent = percentDone(progressBarMaxValue_, left);
    progress_ = double(percent);
    textLabel_ = percentText(percent);
    display();
}

void DockIconController::resetDockItem()
{
    // The fields are cleared first so the single display() run by removeTextLabel() draws the
    // plain icon.
    picture_ = QImage();
    textLabel_.clear();
    progress_ = 0;
    removeTextLabel();
}

void DockIconController::changeTextLabel(const QString& text)
{
    badge_ = text;
    display();
}

void DockIconController::removeTextLabel()
{
    badge_.clear();
    display();
}

void DockIconController::display()
{
    const QImage appIcon =
        Artwork::image(QString::fromLatin1(CoreArtwork::kApplicationIcon), QSize(kTileSize, kTileSize));
    tile_ = QImage(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    tile_.fill(Qt::transparent);
    {
        QPainter p(&tile_);
        p.setRenderHint(QPainter::Antialiasing);
        if (picture_.isNull()) {
            p.drawImage(tile_.rect(), appIcon);
        } else {
            // The picture is drawn at 10% opacity as a backdrop. The bar sits 15 px in from each
            // side, is 14 px high with its bottom 18 px above the tile's bottom, and uses a 0..100
            // scale like progress_.
            p.setOpacity(0.1);
            p.drawImage(tile_.rect(), picture_);
            p.setOpacity(1.0);
            ProgressBarRounded::paint(p, QRectF(15, kTileSize - 18 - 14, kTileSize - 30, 14), 100, progress_);
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(38);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRectF(0, 32, kTileSize, kTileSize - 32 - 32), Qt::AlignCenter, textLabel_);
        }
        if (!badge_.isEmpty()) {
            QFont font = p.font();
            font.setPixelSize(26);
            font.setBold(true);
            p.setFont(font);
            // At least 44 px wide, which makes a circle for short text; longer text widens it to
            // its advance plus 18 px.
            const qreal w = std::max<qreal>(44, QFontMetricsF(font).horizontalAdvance(badge_) + 18);
            const QRectF badge(kTileSize - w, 0, w, 44);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(214, 40, 40));
            p.drawRoundedRect(badge, 22, 22);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, badge_);
        }
    }
    // Only a GUI application has a window icon to set; the bus update is sent either way.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(tile_)));
    sendLauncherEntry();
}

void DockIconController::sendLauncherEntry()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/binorama/launcherentry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    bool countOk = false;
    // The count is shown only when the badge parses as an integer; any other badge text sends 0
    // with count-visible false.
    const qint64 count = badge_.toLongLong(&countOk);
    properties.insert(QStringLiteral("count"), countOk ? count : 0);
    properties.insert(QStringLiteral("count-visible"), countOk);
    // progress_ runs 0..100 and is sent as 0..1, shown only while a picture is set.
    properties.insert(QStringLiteral("progress"), progress_ / 100.0);
    properties.insert(QStringLiteral("progress-visible"), !picture_.isNull());
    signal << QStringLiteral("application://binorama.desktop") << properties;
    bus.send(signal);
}
