/*
 * Shows, beside the bill form, the current row's goods, its cost, and the prices at which the
 * chosen customer last bought it, read through LastPrices. The constructor builds a fixed-width
 * column of labels and a read-only three-by-three table. It then calls ShowPrices with empty
 * values so the hint text is in place from the start. Each call to ShowPrices refreshes the goods
 * and cost labels. The database is queried only when the customer, goods, excluded bill or price
 * format differ from the previous call.
 */
#include "BillPricePanel.h"
#include "BillPosting.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Word wrap keeps long goods names and hints inside the panel's fixed 236-pixel width.
    l->setWordWrap(true);
    return l;
}
}

BillPricePanel::BillPricePanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlPriceMemory"));
    setFrameShape(QFrame::StyledPanel);
    auto *title = label(this, "lbPriceTitle", QStringLiteral("最近三次售价"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lbGoods = label(this, "lbPriceGoods");
    lbCost = label(this, "lbPriceCost");
    gdPrices = new QTableWidget(3, 3, this);
    gdPrices->setObjectName(QStringLiteral("gdPrices"));
    gdPrices->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("单价"), QStringLiteral("折后价")});
    gdPrices->verticalHeader()->hide();
    gdPrices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gdPrices->setSelectionMode(QAbstractItemView::NoSelection);
    gdPrices->setFocusPolicy(Qt::NoFocus);
    gdPrices->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gdPrices->horizontalHeader()->setStretchLastSection(true);
    gdPrices->verticalHeader()->setDefaultSectionSize(24);
    gdPrices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gdPrices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is the header plus exactly three 24-pixel rows and a few pixels of frame. The
    // three rows LastPrices returns by default fit with no scroll bars.
    gdPrices->setFixedHeight(gdPrices->horizontalHeader()->sizeHint().height() + 3 * 24 + 4);
    lbHint = label(this, "lbPriceHint");
    lbHint->setStyleSheet(QStringLiteral("color: #808080;"));
    auto *legend = label(this, "lbBelowCost", QStringLiteral("红色的行：折后价低于成本价"));
    legend->setStyleSheet(QStringLiteral("color: #C00000;"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addWidget(title);
    lay->addWidget(lbGoods);
    lay->addWidget(gdPrices);
    lay->addWidget(lbHint);
    lay->addWidget(lbCost);
    lay->addStretch();
    lay->addWidget(legend);
    setFixedWidth(236);
    ShowPrices(QString(), QString(), QString(), QString(), QString(), BillFormats());
}

void BillPricePanel::ShowPrices(const QString &cusCode, const QString &spCode, const QString &spName, const QString &cost,
                                const QString &except, const BillFormats &f)
{
    // The fields are joined with a NUL character so adjacent fields cannot merge into the same
    // key. Cost is not part of the key, so a new cost only changes its label.
    const QString key = QStringList{cusCode, spCode, except, f.price}.join(QChar(0));
    lbCost->setText(spCode.isEmpty() || cost.trimmed().isEmpty() ? QString() : QStringLiteral("成本价：") + cost.trimmed());
    lbGoods->setText(spCode.isEmpty() ? QString() : spCode + QLatin1Char(' ') + spName);
    if (key == m_key)
        return;
    m_key = key;
    // Old rows are cleared before either early return below, so a hint never sits beside another
    // item's prices.
    gdPrices->clearContents();
    if (cusCode.isEmpty() || spCode.isEmpty()) {
        lbHint->setText(cusCode.isEmpty() ? QStringLiteral("选择客户后，这里显示当前行商品最近卖给该客户的价格。")
                                          : QStringLiteral("当前行没有商品。"));
        return;
    }
    QVector<PastPrice> prices;
    try {
        prices = LastPrices(*dm->fdCon, cusCode, spCode, except);
    } catch (const std::exception &e) {
        m_key.clear(); // tried again at the next move
        lbHint->setText(QStringLiteral("读取历史价格失败：") + ErrorText(e));
        return;
    }
    for (int r = 0; r < prices.size(); ++r) {
        const PastPrice &p = prices[r];
        const QString texts[] = {p.date.toString(Fmt::Date), StoredText(p.price, f.price), StoredText(p.jkPrice, f.price)};
        for (int c = 0; c < 3; ++c) {
            // Each cell's tooltip is the code of the bill the price came from.
            auto *it = new QTableWidgetItem(texts[c]);
            it->setToolTip(p.billCode);
            gdPrices->setItem(r, c, it);
        }
    }
    lbHint->setText(prices.isEmpty() ? QStringLiteral("该客户没有买过这个商品。") : QString());
}
