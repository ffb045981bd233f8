/*
 * Holds three independent registrations (the report dialog, the PDF writer and the picture maker)
 * in function-local statics, each set and queried on its own. ShowReport and MakePicture quietly
 * do nothing when their function is empty. WritePdf instead raises AppError.
 */
#include "ReportHook.h"
#include "core/AppError.h"

namespace {
// Being function-local statics, these are built on first use, so Set may run before any other
// static data of this file is ready.
ReportHook::ShowFn &registered()
{
    static ReportHook::ShowFn fn;
    return fn;
}

ReportHook::PdfFn &pdfWriter()
{
    static ReportHook::PdfFn fn;
    return fn;
}

ReportHook::PictureFn &pictureMaker()
{
    static ReportHook::PictureFn fn;
    return fn;
}
}

void ReportHook::Set(ShowFn show)
{
    registered() = std::move(show);
}

bool ReportHook::IsSet()
{
    return bool(registered());
}

void ReportHook::ShowReport(QWidget *parent, const ReportRequest &request)
{
    if (registered())
        registered()(parent, request);
}

void ReportHook::SetPdfWriter(PdfFn write)
{
    pdfWriter() = std::move(write);
}

bool ReportHook::CanWritePdf()
{
    return bool(pdfWriter());
}

void ReportHook::WritePdf(const ReportRequest &request, const QString &fileName)
{
    // This is the only forward that raises an error when its function is missing, so a caller that
    // skipped CanWritePdf still hears of the failure.
    if (!pdfWriter())
        throw AppError(QStringLiteral("报表功能不可用"));
    pdfWriter()(request, fileName);
}

void ReportHook::SetPictureMaker(PictureFn make)
{
    pictureMaker() = std::move(make);
}

bool ReportHook::CanMakePicture()
{
    return bool(pictureMaker());
}

void ReportHook::MakePicture(QWidget *parent, const ReportRequest &request, Picture what)
{
    if (pictureMaker())
        pictureMaker()(parent, request, what);
}
