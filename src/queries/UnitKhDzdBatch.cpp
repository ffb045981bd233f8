/*
 * A progress window for the batch statement run. WriteAll's progress callback calls Step, which
 * updates the bar and label and processes events so a click on 取消 can run. Step returns false once
 * btnCancelClick has set m_cancelled. reject leads to the same slot, so Escape does not close the
 * window mid-run.
 */
#include "UnitKhDzdBatch.h"
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmKhDzdBatch::TfrmKhDzdBatch(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmKhDzdBatch"));
    setWindowTitle(QStringLiteral("批量生成对账单"));
    setModal(true);
    lbInfo = new QLabel(QStringLiteral("正在查找欠款客户......"), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setMinimumWidth(360);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0–0 shows a busy bar until the first Step sets the real total.
    ProgressBar1->setRange(0, 0);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lbInfo);
    lay->addWidget(ProgressBar1);
    lay->addWidget(btnCancel, 0, Qt::AlignRight);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKhDzdBatch::btnCancelClick);
    btnCancel->setFocus();
}

bool TfrmKhDzdBatch::Step(int done, int total)
{
    ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(done);
    lbInfo->setText(QStringLiteral("正在生成对账单：%1 / %2").arg(done).arg(total));
    // A click on 取消 is handled here, which is how m_cancelled can change during the run.
    QCoreApplication::processEvents();
    return !m_cancelled;
}

void TfrmKhDzdBatch::btnCancelClick()
{
    // Never reset, so a window cancels only once; the caller makes a new one for each run.
    m_cancelled = true;
    btnCancel->setEnabled(false);
    lbInfo->setText(QStringLiteral("正在取消......"));
}
