/*
 * Empties the tables the operator ticks, after one confirmation, a check and, for local account
 * sets, a safety backup. The radio buttons only set the ticks in the list, and the advanced panel
 * shows each table's status and the progress. btnYesClick runs the job in a fixed order: check the
 * input, then back up, then pause the sales-summary keeper, then clear the tables. While it runs,
 * m_busy blocks a second start and any close. Repaints during the long synchronous calls come from
 * paintNow, which processes pending events but holds back user input.
 */
#include "UnitInitSys.h"
#include "db/AccountBackup.h"
#include "db/AccountInit.h"
#include "db/SaleSummary.h"
#include "db/UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QScopeGuard>

namespace {
// Lets labels and the progress bar repaint during long synchronous work, while keys and clicks
// stay queued and are not handled in the middle of the job.
void paintNow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
}

TfrmInitSys::TfrmInitSys(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmInitSys"));
    setWindowTitle(QStringLiteral("系统初始化\\清除所有系统数据"));

    auto radio = [this](const char *name, const QString &text) {
        auto *r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("全选"));
    RadioButton2 = radio("RadioButton2", QStringLiteral("全不选"));
    RadioButton3 = radio("RadioButton3", QStringLiteral("清空业务数据，保留基础资料"));
    RadioButton4 = radio("RadioButton4", QStringLiteral("清空系统所有数据"));
    auto note = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color: #C00000;"));
        l->setWordWrap(true);
        return l;
    };
    QLabel *note1 = note("Label1", QStringLiteral("说明：此项操作会清空销售送货单、收款单等，只保留基础资料信息"));
    QLabel *note2 = note("Label2", QStringLiteral("说明：此项操作将清空所有系统数据，操作前请谨慎"));

    BitBtn1 = new QPushButton(QStringLiteral("高级选项>>"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnYes = new QPushButton(QStringLiteral("开始清除(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    for (auto *b : {BitBtn1, btnYes})
        b->setAutoDefault(false);

    m_advanced = new QWidget(this);
    m_advanced->setObjectName(QStringLiteral("pnlAdvanced"));
    lstView = new QTreeWidget(m_advanced);
    lstView->setObjectName(QStringLiteral("lstView"));
    lstView->setRootIsDecorated(false);
    lstView->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表名描述"), QStringLiteral("状态")});
    // One row per AccountInit table, in that order. Column 0 holds the name that tickOnly and
    // TickedTables match on, column 1 the description shown while a table is cleared, and column 2
    // the status that setStatus writes.
    for (const AccountInit::Table &t : AccountInit::Tables()) {
        auto *item = new QTreeWidgetItem(lstView, {t.name, t.description, QString()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    lstView->header()->resizeSection(0, 150);
    lstView->header()->resizeSection(1, 170);
    ProgressBar1 = new QProgressBar(m_advanced);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    lblStep = new QLabel(m_advanced);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    auto *adv = new QVBoxLayout(m_advanced);
    adv->setContentsMargins(0, 0, 0, 0);
    adv->addWidget(lstView, 1);
    adv->addWidget(lblStep);
    adv->addWidget(ProgressBar1);

    auto *choices = new QGridLayout;
    choices->addWidget(RadioButton1, 0, 0);
    choices->addWidget(RadioButton2, 0, 1);
    choices->addWidget(RadioButton3, 1, 0, 1, 2);
    choices->addWidget(note1, 2, 0, 1, 2);
    choices->addWidget(RadioButton4, 3, 0, 1, 2);
    choices->addWidget(note2, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(btnYes);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(choices);
    lay->addLayout(buttons);
    lay->addWidget(m_advanced, 1);
    // Starts collapsed at 220 pixels high. BitBtn1Click switches between this and 560 with the
    // panel shown.
    m_advanced->hide();
    setFixedSize(460, 220);

    connect(RadioButton1, &QRadioButton::clicked, this, &TfrmInitSys::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &TfrmInitSys::RadioButton2Click);
    connect(RadioButton3, &QRadioButton::clicked, this, &TfrmInitSys::RadioButton3Click);
    connect(RadioButton4, &QRadioButton::clicked, this, &TfrmInitSys::RadioButton4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmInitSys::BitBtn1Click);
    connect(btnYes, &QPushButton::clicked, this, &TfrmInitSys::btnYesClick);
}

// Names match case-insensitively, and names with no row are ignored. An empty list unticks every
// row.
void TfrmInitSys::tickOnly(const QStringList &tables)
{
    for (int i = 0; i < lstView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstView->topLevelItem(i);
        item->setCheckState(0, tables.contains(item->text(0), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TfrmInitSys::TickedTables() const
{
    QStringList names;
    for (int i = 0; i < lstView->topLevelItemCount(); ++i)
        if (lstView->topLevelItem(i)->checkState(0) == Qt::Checked)
            names << lstView->topLevelItem(i)->text(0);
    return names;
}

// QWidget::isVisible is also false while the dialog itself is hidden.
bool TfrmInitSys::IsAdvanced() const { return m_advanced->isVisible(); }

void TfrmInitSys::RadioButton1Click()
{
    QStringList all;
    for (const AccountInit::Table &t : AccountInit::Tables())
        all << t.name;
    tickOnly(all);
}

void TfrmInitSys::RadioButton2Click() { tickOnly({}); }

void TfrmInitSys::RadioButton3Click() { tickOnly(AccountInit::BusinessTables()); }

// Clearing everything ticks the same rows as 全选.
void TfrmInitSys::RadioButton4Click() { RadioButton1Click(); }

void TfrmInitSys::BitBtn1Click()
{
    const bool show = !m_advanced->isVisible();
    m_advanced->setVisible(show);
    setFixedSize(460, show ? 560 : 220);
}

void TfrmInitSys::setStatus(int row, const QString &text)
{
    lstView->topLevelItem(row)->setText(2, text);
}

// Other database types are not backed up and pass straight on to the clearing.
bool TfrmInitSys::safetyBackup()
{
    if (G().DBType != DbLocal)
        return true;
    QDir().mkpath(AccountBackup::BackupDir());
    // The file name joins the current account set name and the current time, formatted with
    // underscores so the name carries no colons.
    const QString target = QDir(AccountBackup::BackupDir())
                               .filePath(QStringLiteral("初始化前_%1_%2.fbz")
                                             .arg(G().CurDBName, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh_mm_ss"))));
    lblStep->setText(QStringLiteral("正在备份当前账套......"));
    ProgressBar1->setRange(0, 1000);
    try {
        AccountBackup::BackupCurrent(*dm, target, [this](qint64 done, qint64 total) {
            // The bar runs from 0 to 1000: 250 of 1000 bytes done gives 250. A total of 0 shows a
            // full bar.
            ProgressBar1->setValue(total > 0 ? int(done * 1000 / total) : 1000);
            paintNow();
        }, AccountBackup::SafetyLevel);
    } catch (const std::exception &e) {
        lblStep->clear();
        ShowErrorMsg(QStringLiteral("清除前备份当前账套失败，没有清除任何数据。") + ErrorText(e));
        return false;
    }
    return true;
}

void TfrmInitSys::btnYesClick()
{
    // Guards against a second run started while the first is still working.
    if (m_busy)
        return;
    if (!AskYesNo(QStringLiteral("是否真的要执行此操作，数据将不能再恢复，继续吗？")))
        return;
    const QStringList ticked = TickedTables();
    if (ticked.isEmpty()) {
        ShowWarnMsg(QStringLiteral("至少要选中一个项目。"));
        return;
    }
    try {
        // A non-empty result is a reason to refuse, shown as a warning. Nothing has been changed
        // at that point.
        const QString problem = AccountInit::Check(*dm->fdCon, ticked);
        if (!problem.isEmpty()) {
            ShowWarnMsg(problem);
            return;
        }
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    // From here on, reject refuses to close the dialog until m_busy is cleared at the end.
    m_busy = true;
    btnYes->setEnabled(false);
    if (!m_advanced->isVisible())
        BitBtn1Click(); // the statuses and the progress are shown while it works
    for (int i = 0; i < lstView->topLevelItemCount(); ++i)
        setStatus(i, QString());
    if (!safetyBackup()) {
        m_busy = false;
        btnYes->setEnabled(true);
        return;
    }
    // One step per ticked table: with 3 tables the bar moves 1/3, 2/3, 3/3 as each reports done.
    ProgressBar1->setRange(0, int(ticked.size()));
    ProgressBar1->setValue(0);
    int finished = 0, failedAt = -1;
    // No merge of the sales totals may hold their rows while they are emptied.
    SaleSummary::PauseKeeper();
    // The guard resumes the keeper when the function returns, whether the clearing succeeded or
    // failed.
    const auto resume = qScopeGuard([] { SaleSummary::ResumeKeeper(); });
    try {
        // The callback runs with done false before a row starts, which names its description, and
        // with done true after it, which marks it cleared. failedAt stays -1 unless Clear sets it,
        // and then no row is marked failed. The last argument is the current database file for
        // local account sets and empty otherwise.
        AccountInit::Clear(*dm->fdCon, ticked, [&](int row, bool done) {
            if (done) {
                setStatus(row, Cleared);
                ProgressBar1->setValue(++finished);
            } else {
                lblStep->setText(QStringLiteral("正在%1......").arg(lstView->topLevelItem(row)->text(1)));
            }
            paintNow();
        }, &failedAt, G().DBType == DbLocal ? AccountBackup::CurrentFile() : QString());
        lblStep->setText(QStringLiteral("清除完成。"));
    } catch (const std::exception &e) {
        // Nothing was kept: every ticked row says so, the failing one says why.
        for (int i = 0; i < lstView->topLevelItemCount(); ++i)
            if (lstView->topLevelItem(i)->checkState(0) == Qt::Checked)
                setStatus(i, i == failedAt ? Failed : NotCleared);
        ProgressBar1->setValue(0);
        lblStep->clear();
        ShowErrorMsg(QStringLiteral("清除失败，没有清除任何数据：") + ErrorText(e));
    }
    m_busy = false;
    btnYes->setEnabled(true);
}

// Esc and close requests are ignored while a clearing runs.
void TfrmInitSys::reject()
{
    if (!m_busy)
        TfrmBase::reject();
}
