// Prepares a 1,000-line delivery bill and writes a 100-page PDF; prints the times.
#include "core/Money.h"
#include "db/Dataset.h"
#include "printing/ReportFiller.h"
#include "printing/ReportPainter.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

using namespace report;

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ReportTemplate t;
    t.page.paper = QSizeF(210, 148);
    ReportBand title;
    title.kind = BandKind::ReportTitle;
    title.objects << cell(0, 190, QStringLiteral("[CompanyName] 送  货  单"));
    ReportBand header;
    header.kind = BandKind::ColumnHeader;
    header.height = 5;
    header.objects << cell(0, 10, QStringLiteral("序号")) << cell(10, 60, QStringLiteral("货品名称"))
                   << cell(70, 30, QStringLiteral("规格型号")) << cell(100, 15, QStringLiteral("数量"))
                   << cell(115, 25, QStringLiteral("单价")) << cell(140, 25, QStringLiteral("金额"))
                   << cell(165, 25, QStringLiteral("备注说明"));
    ReportBand data;
    data.height = 5;
    data.objects << cell(0, 10, QStringLiteral("[Line]")) << cell(10, 60, QStringLiteral("[从表.\"NAME\"]"))
                 << cell(70, 30, QStringLiteral("[从表.\"MODEL\"]")) << cell(100, 15, QStringLiteral("[从表.\"SL\"]"))
                 << cell(115, 25, QStringLiteral("[从表.\"DJ\"]"), QStringLiteral("0.00"))
                 << cell(140, 25, QStringLiteral("[从表.\"SL\" * 从表.\"DJ\"]"), QStringLiteral("#,##0.00"))
                 << cell(165, 25, QStringLiteral("[从表.\"NOTE\"]"));
    ReportBand summary;
    summary.kind = BandKind::Summary;
    summary.objects << cell(0, 190, QStringLiteral("合计金额（大写）：[SmallToBig(SUM(<从表.\"SL\"> * <从表.\"DJ\">))]"));
    ReportBand footer;
    footer.kind = BandKind::PageFooter;
    footer.objects << cell(0, 90, QStringLiteral("本页 [SUM(<从表.\"SL\"> * <从表.\"DJ\">)]"), QStringLiteral("#,##0.00"))
                   << cell(100, 90, QStringLiteral("第[Page]页 共[TotalPages]页"));
    t.bands << title << header << data << summary << footer;

    MemorySource detail;
    detail.fields = {QStringLiteral("NAME"), QStringLiteral("MODEL"), QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("NOTE")};
    for (int i = 0; i < 1000; ++i)
        detail.rows << QVector<QVariant>{QStringLiteral("货品名称%1 长一些的名称会折行").arg(i), QStringLiteral("规格%1").arg(i % 37), i % 9 + 1,
                                         QVariant::fromValue(Money::fromRaw(123450 + i * 7)), QString()};
    ReportData d;
    d.detail = &detail;
    CompanyTexts c;
    c.name = QStringLiteral("兰禾商行");
    d.variables = standardVariables(detail.rowCount(), QDateTime(), QDateTime(), c);

    QElapsedTimer timer;
    timer.start();
    PreparedDocument doc = prepareReport(t, d);
    const qint64 prepareMs = timer.elapsed();
    std::printf("prepare 1000-line bill: %lld ms, %d pages\n", prepareMs, int(doc.pages.size()));

    doc.pages.resize(std::min<qsizetype>(doc.pages.size(), 100));
    while (doc.pages.size() < 100)
        doc.pages << doc.pages.first();
    QTemporaryDir dir;
    timer.restart();
    writePdf(doc, dir.filePath(QStringLiteral("bench.pdf")));
    std::printf("PDF of %d pages: %lld ms, %lld bytes\n", int(doc.pages.size()), timer.elapsed(),
                QFileInfo(dir.filePath(QStringLiteral("bench.pdf"))).size());
    return 0;
}
