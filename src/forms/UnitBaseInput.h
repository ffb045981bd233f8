#pragma once
#include "forms/UnitBase.h"
#include <QHash>

class DbGrid;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The base of the input dialogs: a fixed-size dialog with the code box "编码" on top and
// "新增(&A)", "保存(&S)", "关闭(&C)" at the bottom right under a line. The derived forms put
// their boxes into the field grid with AddInput, in tab order.
class TfrmBaseInput : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmBaseInput(QWidget *parent = nullptr);

    QLineEdit *edtCode;
    QLabel *lbCode;
    QPushButton *btnAdd, *btnSave, *btnClose;

    // Adds a labelled box at the next place of the field grid (pairs of label and box, FColumns
    // pairs a row). field names the list column whose caption the label takes (ApplyListCaptions).
    QLabel *AddInput(const QString &caption, QWidget *input, const QString &field = QString(), int pairSpan = 1);
    // The labels take the captions of the list's columns, so a caption changed in the list
    // changes the form too.
    void ApplyListCaptions(const DbGrid *listGrid);
    // A label placed by other means that takes the caption of a list column too.
    void BindFieldLabel(QLabel *label, const QString &field);

protected:
    // Focus on the first box that takes typing, starting with the code box.
    void FocusFirstInput();
    void showEvent(QShowEvent *e) override;

    QGridLayout *FFields;
    int FColumns = 2;

private:
    int m_next = 0;  // next free pair position
    QWidget *m_lastInput = nullptr;
    QHash<QString, QLabel *> m_fieldLabels;
};
