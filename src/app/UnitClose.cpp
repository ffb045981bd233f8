/*
 * Runs the exit dialog. The X button and Esc leave FisClose at 0, so the main window stays open.
 * The two exit buttons set FisClose to 1 and end with accept. The backup-and-exit button first
 * makes an account-set backup, and the way it does this depends on G().DBType. After that, like
 * the plain exit, it runs the automatic exit backup from AutoBackupCommands. m_busy marks a
 * running backup: while it is set the buttons are disabled and reject ignores Esc and window
 * closes. The progress callbacks pump events without user input so the bar still repaints.
 */
#include "UnitClose.h"
#include "admin/AutoBackupCommands.h"
#include "admin/BackupCommands.h"
#include "admin/ServerBackupCommands.h"
#include "db/AccountBackup.h"
#include "db/UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmClose::TfrmClose(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmClose"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(360, 150);
    setStyleSheet(QStringLiteral("TfrmClose { background: #F4F8FC; border: 1px solid #7A9CC6; }"
                                 "QToolButton#SpeedButton2, QToolButton#SpeedButton3 {"
                                 " font-size: 12pt; padding: 6px 14px; }"));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("直接退出"));
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("备份退出"));
    // Server backups through the internet are always offered. The other database kinds need
    // BackupCommands::BackupAvailable(), and DbNetwork is one of them.
    SpeedButton3->setEnabled(BackupCommands::BackupAvailable() || G().DBType == DbInternet);
    Label1 = new QLabel(QStringLiteral("正在备份...请不要执行任何操作"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(SpeedButton1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton2);
    buttons->addSpacing(24);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 4, 8, 12);
    lay->addLayout(top);
    lay->addStretch();
    lay->addLayout(buttons);
    lay->addStretch();
    lay->addWidget(Label1);
    lay->addWidget(ProgressBar1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmClose::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmClose::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmClose::SpeedButton3Click);
}

void TfrmClose::SpeedButton1Click()
{
    // Goes straight to QDialog::reject. No busy check is needed because autoBackup and
    // SpeedButton3Click disable this button while they run.
    FisClose = 0;
    QDialog::reject();
}

void TfrmClose::SpeedButton2Click()
{
    if (m_busy)
        return;
    // FisClose is set before the backup, so the main window closes even when the automatic backup
    // reports a problem.
    FisClose = 1;
    autoBackup();
    accept();
}

void TfrmClose::SpeedButton3Click()
{
    if (m_busy || !SpeedButton3->isEnabled())
        return;
    FisClose = 1;
    // m_busy stays true through both backups. autoBackup saves it and restores it, so it is only
    // cleared here once both have finished.
    m_busy = true;
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setEnabled(false);
    exitBackup(); // a failed backup does not stop the exit
    autoBackup();
    m_busy = false;
    accept();
}

// Reports every failure with a message and never throws, so the caller always goes on to
// autoBackup and accept.
void TfrmClose::exitBackup()
{
    if (G().DBType == DbNetwork) {
        ServerBackupCommands::NetworkBackup();
        return;
    }
    if (G().DBType == DbInternet) {
        Label1->show();
        ProgressBar1->setRange(0, 1000);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        ServerBackupCommands::InternetExitBackup([this](qint64 done, qint64 total) {
            // Scales the progress to 0..1000. For example, 300 of 1200 bytes gives 300*1000/1200 =
            // 250. A total of 0 fills the bar at 1000, so there is no division by zero.
            ProgressBar1->setValue(total > 0 ? int(done * 1000 / total) : 1000);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        Label1->hide();
        ProgressBar1->hide();
        return;
    }
    QString folder = dm->vars.AutoDir;
    // A local backup needs the AutoDir folder from dm->vars. If the folder is unusable, only a
    // message is shown and no backup is made.
    if (!AccountBackup::UsableFolder(folder)) {
        ShowInfoMsg(QStringLiteral("指定的备份目录不存在，请在系统管理-系统设置窗口重新设置备份目录。"));
        return;
    }
    const QString target = AccountBackup::StampedName(folder, QDateTime::currentDateTime());
    // The target name carries the current time. If a file of that name already exists it is not
    // overwritten, and the same CloseFailed warning is shown as when the backup itself fails that
    // way.
    if (QFileInfo::exists(target)) {
        ShowWarnMsg(AccountBackup::CloseFailed);
        return;
    }
    Label1->show();
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    try {
        // The start time is captured before the copy, so CheckBackup can compare it with the
        // backup that was written.
        const QDateTime at = QDateTime::currentDateTime();
        AccountBackup::BackupCurrent(*dm, target, [this](qint64 done, qint64 total) {
            ProgressBar1->setValue(total > 0 ? int(done * 1000 / total) : 1000);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        Label1->hide();
        ProgressBar1->hide();
        // When CheckBackup rejects the file, the success message is skipped. Any report of the
        // problem is left to CheckBackup.
        if (!BackupCommands::CheckBackup(target, at))
            return;
        ShowInfoMsg(QStringLiteral("数据已成功备份至：") + QDir::toNativeSeparators(target));
    } catch (const std::exception &e) {
        Label1->hide();
        ProgressBar1->hide();
        // An error whose text equals AccountBackup::CloseFailed is shown as a warning. Every other
        // error is shown as an error with its own text.
        if (ErrorText(e) == AccountBackup::CloseFailed)
            ShowWarnMsg(AccountBackup::CloseFailed);
        else
            ShowErrorMsg(ErrorText(e));
    }
}

void TfrmClose::autoBackup()
{
    // wasBusy keeps the caller's state. Called from SpeedButton3Click, m_busy returns to true;
    // called from SpeedButton2Click, it returns to false.
    const bool wasBusy = m_busy;
    m_busy = true;
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setEnabled(false);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    bool shown = false;
    // The label and bar are shown only when the first progress call arrives. If no automatic
    // backup runs, nothing appears. The second argument, the total, is not used.
    AutoBackupCommands::AtExit([this, &shown](qint64 done, qint64) {
        if (!shown) {
            shown = true;
            Label1->show();
            ProgressBar1->show();
        }
        ProgressBar1->setValue(int(done));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    Label1->hide();
    ProgressBar1->hide();
    m_busy = wasBusy;
}

void TfrmClose::reject()
{
    // processEvents excludes user input, but a close request can still arrive while a backup runs.
    // This guard keeps such a request from ending the dialog with FisClose 0.
    if (m_busy)
        return; // the backup finishes first
    // Esc or any other close counts as "X".
    FisClose = 0;
    QDialog::reject();
}
