/*
 * Declares the borderless "about" dialog and its version label.
 */
#pragma once
#include "forms/UnitBase.h"

class QLabel;

// The borderless "about" box.
class TfrmAbout : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    QLabel *lbVersion = nullptr;
};
