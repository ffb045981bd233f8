#pragma once
#include "forms/UnitBase.h"

class QLabel;
class QProgressBar;
class QPushButton;

// "批量生成对账单": the progress of writing one statement per customer, with "取消".
class TfrmKhDzdBatch : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmKhDzdBatch(QWidget *parent = nullptr);

    // Shows how far the run is and lets the window paint and take the cancel; false once cancelled.
    bool Step(int done, int total);
    bool Cancelled() const { return m_cancelled; }

    QLabel *lbInfo;
    QProgressBar *ProgressBar1;
    QPushButton *btnCancel;

public slots:
    void btnCancelClick();
    // Escape and the close box cancel as "取消" does.
    void reject() override { btnCancelClick(); }

private:
    bool m_cancelled = false;
};
