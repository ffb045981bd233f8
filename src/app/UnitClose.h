#pragma once
#include "forms/UnitBase.h"

class QLabel;
class QProgressBar;
class QToolButton;

// The exit dialog every way out of the main window passes through.
class TfrmClose : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmClose(QWidget *parent = nullptr);

    // 1: the main window closes; 0: it stays open.
    int FisClose = 1;

    QToolButton *SpeedButton1 = nullptr; // "X"
    QToolButton *SpeedButton2 = nullptr; // exit now
    QToolButton *SpeedButton3 = nullptr; // back up, then exit
    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

public slots:
    void SpeedButton1Click();
    // Exits; the automatic backup first when switched on.
    void SpeedButton2Click();
    // Backs the account set up (local: into the AutoDir folder; server kinds: through the
    // server), then closes with FisClose 1.
    void SpeedButton3Click();
    void reject() override;

private:
    void exitBackup();
    // The automatic backup at exit, when switched on (both ways out make it).
    void autoBackup();
    bool m_busy = false;
};
