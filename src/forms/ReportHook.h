#pragma once
#include "db/ReportKind.h"
#include <QDate>
#include <QString>
#include <functional>

class Dataset;
class QWidget;

// What a printing form hands to the report dialog. A delivery bill is named by billCode alone
// (from its list or its entry form) and read by number; a caller may pass its own
// header and line datasets. Query forms pass the period they show. A request for barcode labels
// without datasets opens the label dialog, which collects the goods first.
struct ReportRequest
{
    BillType kind = BillType::SXCH;
    Dataset *master = nullptr;
    Dataset *detail = nullptr;
    QString billCode;
    QDate beginDate;
    QDate endDate;
};

// The report dialog lives in the printing page, which other pages may not include; the program
// registers it here at start. Until then printing commands stay disabled (IsSet() is false).
class ReportHook
{
public:
    using ShowFn = std::function<void(QWidget *parent, const ReportRequest &request)>;
    static void Set(ShowFn show);
    static bool IsSet();
    // Opens the report dialog modally for the request; does nothing when no dialog is registered.
    static void ShowReport(QWidget *parent, const ReportRequest &request);

    // Writes the request as a PDF file with the first visible template of its kind, without a
    // dialog. Raises AppError, also when no writer is registered (CanWritePdf() is false).
    using PdfFn = std::function<void(const ReportRequest &request, const QString &fileName)>;
    static void SetPdfWriter(PdfFn write);
    static bool CanWritePdf();
    static void WritePdf(const ReportRequest &request, const QString &fileName);

    // "复制为图片" and "保存为图片": the request printed with the first template of its kind's
    // list, as a picture on the clipboard or in PNG files; the registered function talks to the
    // user itself. Does nothing when none is registered (CanMakePicture() is false).
    enum class Picture { Copy, Save };
    using PictureFn = std::function<void(QWidget *parent, const ReportRequest &request, Picture what)>;
    static void SetPictureMaker(PictureFn make);
    static bool CanMakePicture();
    static void MakePicture(QWidget *parent, const ReportRequest &request, Picture what);
};
