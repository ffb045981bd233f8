// Prepares a 1,000-line delivery bill and writes a 100-page PDF, prepares a 20,000-row list and
// 1,000 barcode labels from the default templates, and shows the first preview page; prints the
// times.
#include "core/Money.h"
#include "db/Dataset.h"
#include "printing/ReportFiller.h"
#include "printing/ReportPainter.h"
#include "printing/ReportPreview.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace report;

// Builds one cell for a band: its top sits at 0 inside the band and it is 5 high. It spans x to x
// + w and has a 0.1 border. An empty format leaves the text unformatted.
static ReportObject cell(double x, double w, const QString &text, const QString &format = QString())
{
    ReportObject o;
    o.rect = QRectF(x, 0, w, 5);
    o.text = text;
    o.format = format;
    o.border = 0.1;
    return o;
}

int main(int argc, char **argv)
{
    // The platform is forced to offscreen even when one is already set, so the preview widget can
    // be shown and grabbed with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Prepares a 1,000-line delivery bill and writes a 100-page PDF, prepares a 20,000-row list and\n1,000 barcode labels from the default templates, and shows the first preview page; prints the\ntimes."));
    p.addHelpOption();
    p.process(app);
    // Registers the compiled-in "reports" resource; the ":/reports/" paths read by the bundled
    // lambda only open after this call.
    Q_INIT_RESOURCE(reports);
    ReportTemplate t;
    // The paper is 210 by 148. Every band below lays its cells inside 190 of that width.
    t.page.paper = QSizeF(210, 148);
    ReportBand title;
    title.kind = BandKind::ReportTitle;
    // The bracketed name is filled from the variables built from the company texts further down,
    // not from the detail rows.
    title.objects << cell(0, 190, QStringLiteral("[CompanyName] 送  货  单"));
    ReportBand header;
    header.kind = BandKind::ColumnHeader;
    header.height = 5;
    // The x offsets chain so that each x + w is the next cell's x (0, 10, 70, 100, 115, 140, 165,
    // ending at 190). The data band below uses the same grid, so header and row columns line up.
    header.objects << cell(0, 10, QStringLiteral("序号")) << cell(10, 60, QStringLiteral("货品名称"))
                   << cell(70, 30, QStringLiteral("规格型号")) << cell(100, 15, QStringLiteral("数量"))
                   << cell(115, 25, QStringLiteral("单价")) << cell(140, 25, QStringLiteral("金额"))
                   << cell(165, 25, QStringLiteral("备注说明"));
    // The kind is left at its default. This band carries the per-row expressions over the "从表"
    // fields, so it is the one repeated for every detail row.
    ReportBand data;
    data.height = 5;
    // The amount cell multiplies SL by DJ for each row. With the "#,##0.00" format, a product of
    // 1234.5 prints as 1,234.50.
    data.objects << cell(0, 10, QStringLiteral("[Line]")) << cell(10, 60, QStringLiteral("[从表.\"NAME\"]"))
                 << cell(70, 30, QStringLiteral("[从表.\"MODEL\"]")) << cell(100, 15, QStringLiteral("[从表.\"SL\"]"))
                 << cell(115, 25, QStringLiteral("[从表.\"DJ\"]"), QStringLiteral("0.00"))
                 << cell(140, 25, QStringLiteral("[从表.\"SL\" * 从表.\"DJ\"]"), QStringLiteral("#,##0.00"))
                 << cell(165, 25, QStringLiteral("[从表.\"NOTE\"]"));
    ReportBand summary;
    summary.kind = BandKind::Summary;
    // The angle-bracketed SUM runs over all rows of the report. Its total is handed to SmallToBig.
    summary.objects << cell(0, 190, QStringLiteral("合计金额（大写）：[SmallToBig(SUM(<从表.\"SL\"> * <从表.\"DJ\">))]"));
    ReportBand footer;
    footer.kind = BandKind::PageFooter;
    // The same SUM expression is placed in the page footer. "[TotalPages]" can only be known once
    // every page has been laid out.
    footer.objects << cell(0, 90, QStringLiteral("本页 [SUM(<从表.\"SL\"> * <从表.\"DJ\">)]"), QStringLiteral("#,##0.00"))
                   << cell(100, 90, QStringLiteral("第[Page]页 共[TotalPages]页"));
    // Bands are appended in this order: title, column header, data, summary, page footer.
    t.bands << title << header << data << summary << footer;

    MemorySource detail;
    detail.fields = {QStringLiteral("NAME"), QStringLiteral("MODEL"), QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("NOTE")};
    // Quantities run 1 to 9 (i % 9 + 1) and models cycle through 37 values. The names are long
    // enough to wrap, so rows differ in height and page breaks are not uniform.
    for (int i = 0; i < 1000; ++i)
        detail.rows << QVector<QVariant>{QStringLiteral("货品名称%1 长一些的名称会折行").arg(i), QStringLiteral("规格%1").arg(i % 37), i % 9 + 1,
                                         QVariant::fromValue(Money::fromRaw(123450 + i * 7)), QString()};
    ReportData d;
    d.detail = &detail;
    CompanyTexts c;
    c.name = QStringLiteral("兰禾商行");
    // Null begin and end times are passed because this bill has no reporting period. The row count
    // is that of the detail source.
    d.variables = standardVariables(detail.rowCount(), QDateTime(), QDateTime(), c);

    QElapsedTimer timer;
    timer.start();
    PreparedDocument doc = prepareReport(t, d);
    const qint64 prepareMs = timer.elapsed();
    std::printf("prepare 1000-line bill: %lld ms, %d pages\n", prepareMs, int(doc.pages.size()));

    {
        // The preview lives in its own scope, so it is destroyed before the PDF is timed.
        ReportPreview preview;
        preview.resize(1000, 760);
        preview.show();
        // Lets the show finish before the timer restarts, so showing the empty window is not
        // counted in the first-page time.
        QCoreApplication::processEvents();
        timer.restart();
        preview.setDocument(doc);
        preview.grab(); // lays out and paints the first page as the screen would
        std::printf("first preview page shown: %lld ms\n", timer.elapsed());
    }

    // The document is cut to at most 100 pages, then padded with copies of its first page. The PDF
    // therefore always has exactly 100 pages, whatever the bill produced.
    doc.pages.resize(std::min<qsizetype>(doc.pages.size(), 100));
    while (doc.pages.size() < 100)
        doc.pages << doc.pages.first();
    // The temporary folder and the PDF inside it are removed when dir goes out of scope at the end
    // of main.
    QTemporaryDir dir;
    timer.restart();
    writePdf(doc, dir.filePath(QStringLiteral("bench.pdf")));
    std::printf("PDF of %d pages: %lld ms, %lld bytes\n", int(doc.pages.size()), timer.elapsed(),
                QFileInfo(dir.filePath(QStringLiteral("bench.pdf"))).size());

    // The default day-sales list over 20,000 rows.
    auto bundled = [](const char *alias) {
        // Templates are looked up by alias under ":/reports/". A missing one ends the run through
        // qFatal rather than timing an empty template.
        QFile f(QStringLiteral(":/reports/") + QString::fromUtf8(alias));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing template %s", alias);
        return ReportTemplate::fromXml(f.readAll());
    };
    MemorySource sales;
    sales.fields = {QStringLiteral("DDATE"), QStringLiteral("SPCODE"), QStringLiteral("SPNAME"), QStringLiteral("SPKG"),
                    QStringLiteral("SPDW"), QStringLiteral("SPPINPAI"), QStringLiteral("SPCOLOR"), QStringLiteral("SPSN"),
                    QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")};
    sales.formats = {QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                     QStringLiteral("0.00"), QStringLiteral("0.00")};
    // Codes repeat every 5,000 rows and are zero-padded to six digits; i = 42 gives "SP000042".
    // Only the quantity and money columns carry the "0.00" format.
    for (int i = 0; i < 20000; ++i)
        sales.rows << QVector<QVariant>{QDate(2026, 1, 1).addDays(i % 365), QStringLiteral("SP%1").arg(i % 5000, 6, 10, QLatin1Char('0')),
                                        QStringLiteral("商品名称%1").arg(i % 5000), QStringLiteral("规格%1").arg(i % 40), QStringLiteral("个"),
                                        QStringLiteral("品牌%1").arg(i % 12), QStringLiteral("红"), QStringLiteral("6901234%1").arg(i % 100000, 6, 10, QLatin1Char('0')),
                                        QVariant::fromValue(Money::fromRaw(10000 * (i % 50 + 1))), QVariant::fromValue(Money::fromRaw(1234567 + i))};
    ReportData salesData;
    // The same source serves as both master and detail.
    salesData.master = &sales;
    salesData.detail = &sales;
    // Unlike the bill, the list gets a one-year period, passed as the begin and end times.
    salesData.variables = standardVariables(sales.rowCount(), QDateTime(QDate(2026, 1, 1), QTime()), QDateTime(QDate(2026, 12, 31), QTime()), c);
    const ReportTemplate list = bundled("3/每日商品送货统计");
    timer.restart();
    // Processor time of this process. The difference is scaled to ms by CLOCKS_PER_SEC: 2,500,000
    // ticks at 1,000,000 per second prints 2500.
    const std::clock_t cpu = std::clock(); // on a shared machine the processor time says more
    const PreparedDocument listDoc = prepareReport(list, salesData);
    std::printf("prepare 20000-row list: %lld ms (processor %ld ms), %d pages\n", timer.elapsed(),
                long((std::clock() - cpu) * 1000 / CLOCKS_PER_SEC), int(listDoc.pages.size()));

    // 1,000 labels, each with its own Code128 barcode.
    MemorySource labels;
    labels.fields = {QStringLiteral("SPNAME"), QStringLiteral("SPKG"), QStringLiteral("SPOUTPRICE"), QStringLiteral("SPSN")};
    // Each label gets a distinct code: "690123" followed by i padded to seven digits, so i = 5
    // gives "6901230000005". No two barcodes are alike.
    for (int i = 0; i < 1000; ++i)
        labels.rows << QVector<QVariant>{QStringLiteral("商品%1").arg(i), QStringLiteral("500ml"), QVariant::fromValue(Money::fromRaw(125000 + i)),
                                         QStringLiteral("690123%1").arg(i, 7, 10, QLatin1Char('0'))};
    ReportData labelData;
    labelData.master = &labels;
    labelData.detail = &labels;
    labelData.variables = standardVariables(labels.rowCount(), QDateTime(), QDateTime(), c);
    const ReportTemplate label = bundled("10/条码标签40x30");
    timer.restart();
    const PreparedDocument labelDoc = prepareReport(label, labelData);
    std::printf("prepare 1000 labels: %lld ms, %d pages\n", timer.elapsed(), int(labelDoc.pages.size()));
    return 0;
}
