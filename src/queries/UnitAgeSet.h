#pragma once
#include "AgeBounds.h"
#include "forms/UnitBase.h"

class QPushButton;
class QSpinBox;

// "账龄区间设置": the three bounds of the ageing buckets, stored in the settings file.
class TfrmAgeSet : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmAgeSet(QWidget *parent = nullptr);
    // Shows the bounds for editing; true when new bounds were stored.
    bool Edit(const AgeBounds &bounds);
    AgeBounds Bounds() const;

    QSpinBox *edtDay1, *edtDay2, *edtDay3;
    QPushButton *btnOK, *btnCancel;

public slots:
    void btnOKClick();
};
