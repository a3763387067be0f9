/*
 * Builds the popover for one bar of the usage graph: the bar's label in bold on top, then one row
 * per child (server) with its colour, alias and formatted byte count, then the bar's total. The
 * children are shown in reversed order. A child that has no alias or no valid colour gets no row
 * and instead makes the "no downloads" label visible. The row table has a fixed size worked out
 * from the row count and is hidden when no row was built.
 */
#include "ui/stats/StatsPopOverVC.h"

#include "core/Utils.h"
#include "platform/StringFormat.h"
#include "ui/stats/StatsCellTable.h"
#include "ui/stats/TVCStatsPopOverVC.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

StatsPopOverVC::StatsPopOverVC(const StatsUsageObject& parent, QWidget* owner)
    : StatsPopover(owner), tableView_(new StatsCellTable(this)), noDataTextField_(new QLabel(this)),
      dateRangeTextField_(new QLabel(this)), totalBytesTextField_(new QLabel(this))
{
    setObjectName(QStringLiteral("StatsPopOverVC"));
    // The column stacks its children upwards: reversed, the list reads from
    // the top of the column down.
    childArray_ = parent.children;
    std::reverse(childArray_.begin(), childArray_.end());

    dateRangeTextField_->setObjectName(QStringLiteral("dateRangeTextField"));
    dateRangeTextField_->setText(makeDateLabel(parent));
    QFont bold = dateRangeTextField_->font();
    bold.setBold(true);
    dateRangeTextField_->setFont(bold);
    totalBytesTextField_->setObjectName(QStringLiteral("totalBytesTextField"));
    // The total comes from the bar itself, not from the rows, so it still counts bytes of children
    // that got no row.
    totalBytesTextField_->setText(sformat(u"Total: %@", Utils::formatBytes(parent.bytes)));
    noDataTextField_->setObjectName(QStringLiteral("noDataTextField"));
    noDataTextField_->setText(tr("No downloads in this period"));
    noDataTextField_->hide();

    // A child without alias or colour (a period without records, or a
    // server no longer configured) has no row; the popover says so instead.
    QList<QWidget*> rows;
    for (const StatsUsageObject& child : std::as_const(childArray_)) {
        if (child.alias.isEmpty() || !child.color.isValid()) {
            // The label is shown as soon as one child is skipped, even when other children do have
            // rows.
            noDataTextField_->show();
            continue;
        }
        auto* cell = new TVCStatsPopOverVC;
        cell->setRow(child.color, child.alias, Utils::formatBytes(child.bytes));
        rows.append(cell);
    }
    tableView_->setRowViews(rows);
    // The width is fixed at 260 and the height fits the rows exactly: for example, 3 rows give 3 *
    // kRowHeight + 2.
    tableView_->setFixedSize(260, int(std::max<qsizetype>(rows.size(), 0)) * StatsCellTable::kRowHeight + 2);
    // With no rows the table is hidden, so only the date, the "no downloads" label and the total
    // take up space.
    tableView_->setVisible(!rows.isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(dateRangeTextField_, 0, Qt::AlignHCenter);
    layout->addWidget(tableView_);
    layout->addWidget(noDataTextField_, 0, Qt::AlignHCenter);
    layout->addWidget(totalBytesTextField_, 0, Qt::AlignRight);
}

// Every carriage return in the bar's x label becomes a blank, so a label that is split over lines
// in the graph reads as one line here.
QString StatsPopOverVC::makeDateLabel(const StatsUsageObject& bar)
{
    QString label = bar.xLabel;
    return label.replace(QLatin1Char('\r'), QLatin1Char(' '));
}
