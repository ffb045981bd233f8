#pragma once
#include "db/ReportKind.h"
#include "forms/UnitBase.h"
#include <QDateTime>

class Dataset;
class DbGrid;
class QCheckBox;
class QComboBox;
class QPushButton;
class ReportSource;
struct ReportData;
struct ReportRequest;
struct ReportTemplate;

// "送货单报表管理": the templates of one report kind; preview, print, maintain, import, export.
class TfrmBillReport : public TfrmBase
{
    Q_OBJECT
public:
    enum RunMode { Preview, Print, Design, CopyPicture, SavePicture };

    explicit TfrmBillReport(QWidget *parent = nullptr);
    ~TfrmBillReport() override;

    // A delivery bill by its number: its stored header and lines, read here. Other kinds print
    // the data module's dataset of the kind.
    void ShowReport(BillType kind, const QString &sBillCode);
    // Master ("主表", its current row) and detail ("从表", every row) given by the caller.
    void ShowReport(BillType kind, Dataset *fdMaster, Dataset *fdDetail);

    // The request as a PDF file, with the first visible template of its kind (ReportHook).
    static void WritePdf(const ReportRequest &request, const QString &fileName);

    // "复制为图片" / "保存为图片" without the dialog: a delivery bill by its number (or the
    // caller's datasets) with the first template of the kind's list (ReportHook).
    static void MakePicture(QWidget *parent, const ReportRequest &request, bool copy);

    void LoadReportList(BillType kind);
    // name: the template's, the title of a PDF made from the preview when no bill names it.
    void RunReport(const ReportTemplate &t, RunMode mode, const QString &name = QString());

    BillType MyBillType = BillType::SXCH;
    int printfclosefrm = 0;
    QDateTime FBeginDate, FEndDate;

    DbGrid *DBGrid;
    QPushButton *btnYes, *btnPrint, *btnCopyPic, *btnSavePic, *btnDes, *btnEditName, *btnEditSN, *btnHi, *btnShow, *btnDel,
        *btnInFR, *btnOutFR, *btnClose;
    QComboBox *ComboBox1;
    QCheckBox *btnState, *btnCloseFrm;

public slots:
    void btnYesClick() { RunSelected(Preview); }
    void btnPrintClick() { RunSelected(Print); }
    void btnDesClick() { RunSelected(Design); }
    void btnCopyPicClick() { RunSelected(CopyPicture); }
    void btnSavePicClick() { RunSelected(SavePicture); }
    void btnDelClick();
    void btnEditNameClick();
    void btnEditSNClick();
    void btnHiClick() { SetVisible(false); }
    void btnShowClick() { SetVisible(true); }
    void btnStateClick();
    void btnCloseFrmClick();
    void btnOutFRClick();
    void btnInFRClick();
    void ComboBox1Change();

protected:
    void done(int r) override;

private:
    bool Bind(Dataset *master, Dataset *detail);
    // Reads the stored bill and binds it; false (the user told) when it cannot be read.
    bool BindBill(const QString &sBillCode);
    void RunSelected(RunMode mode);
    // The list has a row; else "没有报表记录".
    bool HasReports();
    // The current template's trimmed name; empty after "请选择报表".
    QString SelectedName();
    void SetVisible(bool visible);
    void FillPrinters();
    int MasterRow() const;
    ReportData RunData(const ReportSource &master, const ReportSource &detail) const;
    void DesignReport(const QString &name);
    void MarkPrinted();

    Dataset *m_master = nullptr;
    Dataset *m_detail = nullptr;
    QString m_billCode;
};
