/*
 * Shows the operation record of one delivery or receipt bill in a modal dialog: a number box with
 * a find button, a five-column read-only table of entries, and a box with the full details of the
 * selected entry. btnFindClick reads the entries and the deleted flag through BillLog, keeps the
 * entries in m_entries and fills the table from them. showDetail maps the table's current row back
 * into m_entries, so the table rows and m_entries must stay in the same order and count. A number
 * given to the constructor is looked up at once.
 */
#include "UnitBillLog.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/DbConnection.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmBillLog::TfrmBillLog(DbConnection &conn, BillLog::Kind kind, const QString &billCode, QWidget *parent)
    : TfrmBase(parent), m_conn(conn), m_kind(kind)
{
    setObjectName(QStringLiteral("frmBillLog"));
    // Only Delivery gets the delivery-bill title; every other kind gets the receipt-bill title.
    setWindowTitle(kind == BillLog::Kind::Delivery ? QStringLiteral("送货单操作记录") : QStringLiteral("收款单操作记录"));
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("单据编号："), this);
    edtBillCode = new QLineEdit(billCode.trimmed(), this);
    edtBillCode->setObjectName(QStringLiteral("edtBillCode"));
    edtBillCode->setPlaceholderText(QStringLiteral("输入单号查询，已删除的单据也可查到"));
    edtBillCode->setMinimumWidth(260);
    label->setBuddy(edtBillCode);
    SetEnterAction(edtBillCode);
    btnFind = new QPushButton(QStringLiteral("查询"), this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    // With auto-default off, neither push button becomes the dialog's default button, so Enter in
    // the number box runs the find only through returnPressed.
    btnFind->setAutoDefault(false);
    lbState = new QLabel(this);
    lbState->setObjectName(QStringLiteral("lbState"));
    top->addWidget(label);
    top->addWidget(edtBillCode);
    top->addWidget(btnFind);
    top->addWidget(lbState, 1);

    // Starts with no rows; btnFindClick sets the row count, and the five columns match the header
    // labels in order.
    gdLog = new QTableWidget(0, 5, this);
    gdLog->setObjectName(QStringLiteral("gdLog"));
    gdLog->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("工作站"),
                                      QStringLiteral("操作"), QStringLiteral("内容")});
    gdLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gdLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    gdLog->setSelectionMode(QAbstractItemView::SingleSelection);
    gdLog->verticalHeader()->hide();
    gdLog->horizontalHeader()->setStretchLastSection(true);
    gdLog->setColumnWidth(0, 150);
    gdLog->setColumnWidth(1, 90);
    gdLog->setColumnWidth(2, 130);
    gdLog->setColumnWidth(3, 50);
    mmDetail = new QPlainTextEdit(this);
    mmDetail->setObjectName(QStringLiteral("mmDetail"));
    mmDetail->setReadOnly(true);
    btnClose = new QPushButton(QStringLiteral("关闭(Esc)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(gdLog, 3);
    lay->addWidget(new QLabel(QStringLiteral("所选记录的全部内容："), this));
    lay->addWidget(mmDetail, 2);
    lay->addLayout(bottom);
    resize(900, 560);

    connect(edtBillCode, &QLineEdit::returnPressed, this, &TfrmBillLog::btnFindClick);
    connect(btnFind, &QPushButton::clicked, this, &TfrmBillLog::btnFindClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Because the detail box follows the current cell, setting the current cell in btnFindClick
    // also fills it.
    connect(gdLog, &QTableWidget::currentCellChanged, this, &TfrmBillLog::showDetail);
    if (!billCode.trimmed().isEmpty())
        btnFindClick();
}

void TfrmBillLog::ShowLog(QWidget *parent, DbConnection &conn, BillLog::Kind kind, const QString &billCode)
{
    TfrmBillLog form(conn, kind, billCode, parent);
    form.exec();
}

void TfrmBillLog::btnFindClick()
{
    const QString code = edtBillCode->text().trimmed();
    // Everything from the previous lookup is cleared first, so an empty number, a failed read or a
    // bill without entries leaves no stale rows or details.
    gdLog->setRowCount(0);
    mmDetail->clear();
    m_entries.clear();
    if (code.isEmpty()) {
        lbState->setText(QStringLiteral("请输入单据编号。"));
        edtBillCode->setFocus();
        return;
    }
    bool deleted = false;
    // A std::exception from either read ends the lookup with the error shown and the table left
    // empty.
    try {
        m_entries = BillLog::Entries(m_conn, m_kind, code);
        deleted = BillLog::WasDeleted(m_conn, m_kind, code);
    } catch (const std::exception &e) {
        lbState->clear();
        ShowErrorMsg(ErrorText(e));
        return;
    }
    // Row r is filled from m_entries[r], the correspondence showDetail relies on.
    gdLog->setRowCount(int(m_entries.size()));
    for (int r = 0; r < m_entries.size(); ++r) {
        const BillLog::Entry &e = m_entries[r];
        const QStringList cells = {e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.operatorName, e.station, e.action, e.summary};
        for (int c = 0; c < cells.size(); ++c)
            gdLog->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (m_entries.isEmpty())
        lbState->setText(QStringLiteral("单号 %1 没有操作记录。").arg(code));
    else if (deleted)
        lbState->setText(QStringLiteral("共 %1 条记录，该单号的单据曾被删除。").arg(m_entries.size()));
    else
        lbState->setText(QStringLiteral("共 %1 条记录。").arg(m_entries.size()));
    if (!m_entries.isEmpty()) {
        // Selects the last entry, for example row 3 of 4, which fires showDetail and puts that
        // entry's details in the box.
        gdLog->setCurrentCell(int(m_entries.size()) - 1, 0);
        gdLog->setFocus();
    }
}

void TfrmBillLog::showDetail()
{
    const int r = gdLog->currentRow();
    // The row is -1 once the table is emptied, so the range check shows empty text instead of
    // indexing m_entries.
    mmDetail->setPlainText(r >= 0 && r < m_entries.size() ? m_entries[r].details : QString());
}
