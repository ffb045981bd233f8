#pragma once
#include "forms/UnitBase.h"

class DbGrid;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "SQL脚本维护工具": one statement typed or loaded, run against the account set either as a query
// whose rows are shown (always rolled back) or, after a confirmation, as a command (committed).
class TfrmSQL : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString ConfirmText = QStringLiteral("确定要执行该更新命令吗？执行后不能撤销。");

    explicit TfrmSQL(QWidget *parent = nullptr);
    ~TfrmSQL() override;

    // A text file's content: UTF-8 (a leading byte-order mark dropped), else GB18030.
    static QString DecodeScript(const QByteArray &bytes);
    // The command as it is sent: the lines that are not blank, untrimmed, one per line.
    static QString CommandText(const QString &text);

    QPlainTextEdit *mmSQL = nullptr;
    QRadioButton *RadioButton1 = nullptr; // 查询命令
    QRadioButton *RadioButton2 = nullptr; // 更新命令
    DbGrid *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void RunQuery(const QString &text);
    void RunCommand(const QString &text);
};
