#pragma once
#include "forms/UnitBase.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// "系统初始化": empties the chosen tables of the account set, all in one transaction.
class TfrmInitSys : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString Cleared = QStringLiteral("已清除");
    static inline const QString Failed = QStringLiteral("已失败");
    static inline const QString NotCleared = QStringLiteral("未清除");

    explicit TfrmInitSys(QWidget *parent = nullptr);

    // The tables ticked in the list, in its order.
    QStringList TickedTables() const;
    bool IsAdvanced() const;

    QRadioButton *RadioButton1 = nullptr; // 全选
    QRadioButton *RadioButton2 = nullptr; // 全不选
    QRadioButton *RadioButton3 = nullptr; // business data only
    QRadioButton *RadioButton4 = nullptr; // everything
    QPushButton *BitBtn1 = nullptr;       // 高级选项>>
    QPushButton *btnYes = nullptr;
    QTreeWidget *lstView = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *lblStep = nullptr;

public slots:
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void BitBtn1Click();
    void btnYesClick();

protected:
    void reject() override;

private:
    void tickOnly(const QStringList &tables);
    void setStatus(int row, const QString &text);
    // A safety backup before anything is deleted (local account sets); false stops the clearing.
    bool safetyBackup();
    QWidget *m_advanced = nullptr;
    bool m_busy = false;
};
