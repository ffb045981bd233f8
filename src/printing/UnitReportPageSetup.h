#pragma once
#include "ReportTemplate.h"
#include "forms/UnitBase.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;

// Page setup of a template: paper (common sizes or any size in mm), margins, orientation.
class TfrmReportPageSetup : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmReportPageSetup(const ReportPage &page, QWidget *parent = nullptr);
    // The page with the values shown (printer name kept).
    ReportPage page() const;

    QComboBox *cbPaper;
    QDoubleSpinBox *spnWidth, *spnHeight, *spnLeft, *spnTop, *spnRight, *spnBottom;
    QRadioButton *rbPortrait, *rbLandscape;
    QPushButton *btnOK, *btnCancel;

private:
    void paperChosen(int index);
    void sizeEdited();

    ReportPage m_page;
};
