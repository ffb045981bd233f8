#pragma once
#include "forms/UnitBase.h"

class QAction;
class QCheckBox;

// The start tip: the four steps of working with the program.
class TfrmStartTip : public TfrmBase
{
    Q_OBJECT
public:
    // help: the main menu's manual entry, clicked by the tutorial panel (may be null).
    explicit TfrmStartTip(QAction *help, QWidget *parent = nullptr);
    QCheckBox *CheckBox1 = nullptr;

protected:
    void done(int r) override;
};
