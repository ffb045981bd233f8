#include "UnitSQL.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QVBoxLayout>

TfrmSQL::TfrmSQL(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL脚本维护工具"));
    resize(860, 600);

    mmSQL = new QPlainTextEdit(this);
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    mmSQL->setTabChangesFocus(true);
    SetEnterAction(mmSQL); // Enter starts a new line
    RadioButton1 = new QRadioButton(QStringLiteral("查询命令"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("更新命令"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setChecked(true);
    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(dm->fdSQLScript);

    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    BitBtn1 = button("BitBtn1", "执行");
    BitBtn2 = button("BitBtn2", "载入SQL文件");
    BitBtn4 = button("BitBtn4", "清空命令");
    BitBtn3 = button("BitBtn3", "退出");

    auto *bar = new QHBoxLayout;
    bar->addWidget(RadioButton1);
    bar->addWidget(RadioButton2);
    bar->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn4, BitBtn3})
        bar->addWidget(b);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(mmSQL, 2);
    lay->addLayout(bar);
    lay->addWidget(DBGridEh1, 3);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSQL::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSQL::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSQL::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSQL::BitBtn4Click);
}

TfrmSQL::~TfrmSQL()
{
    if (dm)
        dm->fdSQLScript->close();
}

void TfrmSQL::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    mmSQL->setFocus();
}

QString TfrmSQL::DecodeScript(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        return text;
    return gb(bytes);
}

QString TfrmSQL::CommandText(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (!l.trimmed().isEmpty())
            kept << l;
    }
    // Kept on lines of their own, so that a "--" comment ends where its line ends.
    return kept.join(QLatin1Char('\n'));
}

void TfrmSQL::BitBtn1Click()
{
    const QString text = mmSQL->toPlainText();
    if (text.trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("SQL命令不能为空。"));
        mmSQL->setFocus();
        return;
    }
    if (RadioButton1->isChecked())
        RunQuery(text.trimmed());
    else
        RunCommand(CommandText(text));
}

void TfrmSQL::RunQuery(const QString &text)
{
    Dataset *q = dm->fdSQLScript;
    q->close();
    q->setSql(text);
    try {
        WaitScope wait;
        // Whatever the statement does is undone: a query changes nothing.
        TransactionGuard tx(*dm->fdCon);
        q->open();
    } catch (const std::exception &e) {
        q->close();
        ShowWarnMsg(QStringLiteral("查询失败：") + ErrorText(e));
        return;
    }
    DBGridEh1->fitColumnWidths();
}

void TfrmSQL::RunCommand(const QString &text)
{
    Dataset *q = dm->fdSQLScript;
    q->close();
    q->setSql(QString());
    if (!AskYesNo(ConfirmText))
        return;
    q->setSql(text);
    try {
        WaitScope wait;
        TransactionGuard tx(*dm->fdCon);
        q->execSql();
        tx.commit();
    } catch (const std::exception &e) {
        ShowWarnMsg(QStringLiteral("更新失败：") + ErrorText(e));
        return;
    }
    ShowInfoMsg(QStringLiteral("更新成功。"));
}

void TfrmSQL::BitBtn2Click()
{
    const QString name = Prompter::instance()->openFileName(QStringLiteral("载入SQL文件"), QString(),
                                                            QStringLiteral("*.txt (*.txt);;*.sql (*.sql)"));
    if (name.isEmpty())
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowErrorMsg(QStringLiteral("载入失败：") + f.errorString());
        return;
    }
    mmSQL->setPlainText(DecodeScript(f.readAll()));
}

void TfrmSQL::BitBtn4Click()
{
    mmSQL->clear();
    mmSQL->setFocus();
}

void TfrmSQL::BitBtn3Click()
{
    dm->fdSQLScript->close();
    close();
}
