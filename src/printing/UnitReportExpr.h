#pragma once
#include "ReportExpr.h"
#include "forms/UnitBase.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The expression dialog: the fields of "主表" and "从表", the variables by category, the
// built-ins and the functions; a double click (or Enter) puts the name at the cursor. The text is
// compiled before it is taken: an error shows "错误信息：" with its line and column.
class TfrmReportExpr : public TfrmBase
{
    Q_OBJECT
public:
    TfrmReportExpr(const report::Schema &schema, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    // False (and the error shown) when the text does not compile.
    bool check();
    // Puts the item's name at the cursor: bare inside an open "[", else as a whole [span].
    void insertItem(QTreeWidgetItem *item);

    QTreeWidget *tvNames;
    QPlainTextEdit *memText;
    QLabel *lbHint;
    QPushButton *btnCheck, *btnOK, *btnCancel;

public slots:
    void accept() override;

private:
    report::Schema m_schema;
};
