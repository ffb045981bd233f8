/*
 * Lays out a report template and its data into prepared pages of drawing primitives. compileAll
 * compiles the text and barcode objects of each band against the data's schema. Layout then walks
 * the bands in a fixed order: title, page header and column header at each page start, master data
 * bands, blank lines up to SumRow, summary, and page footers pinned above the bottom margin. It
 * evaluates expressions through a Context holding the page, line, copy and current detail row.
 * prepareReport runs the layout twice so TotalPages is known, and for several copies per sheet
 * lays each copy out on a slice and shifts it down; wrapText and lineHeightMm measure text at a
 * fixed reference resolution.
 */
#include "ReportFiller.h"
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QImage>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace report {

namespace {

// Reference resolution for measuring text: 720 units per inch, a point is ten units.
constexpr double kUnitsPerInch = 720;
// 25.4 / 720 ≈ 0.03528 mm per unit, so a 50 mm wide cell is about 1417 units of text advance.
constexpr double kMmPerUnit = 25.4 / kUnitsPerInch;
// Text inside a framed cell keeps this distance from the frame's left and right sides.
constexpr double kCellPaddingMm = 0.8;

QFont referenceFont(const TextFont &f)
{
    QFont font(f.family);
    // Points become units by multiplying by ten (10.5 pt → 105 px); the floor of 1 keeps very
    // small sizes from making an invalid pixel size. Hinting is off so measured advances do not
    // snap to the pixel grid.
    font.setPixelSize(std::max(1, int(std::lround(f.size * kUnitsPerInch / 72))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString bandTitle(BandKind k)
{
    // Indexed by the enum's integer value, so the order here has to follow BandKind's declaration
    // order.
    static const char *const titles[] = {"报表标题", "页眉", "列标题", "主数据", "空行", "汇总", "页脚"};
    return QString::fromUtf8(titles[int(k)]);
}

struct CompiledObject
{
    const ReportObject *obj = nullptr;
    CompiledText text;
};

struct CompiledBand
{
    const ReportBand *band = nullptr;
    QVector<CompiledObject> objects;
};

// Throws AppError for a master data band whose source is neither 主表 nor 从表 (case-insensitive), and
// rewraps compile errors with band title, band name and object name. Objects other than text and
// barcode keep an empty CompiledText but are still appended, so objects stay in the band's order.
QVector<CompiledBand> compileAll(const ReportTemplate &t, const Schema &schema)
{
    QVector<CompiledBand> out;
    for (const ReportBand &b : t.bands) {
        // Holds pointers into t.bands and t's objects, so the template must outlive the result.
        CompiledBand cb{&b, {}};
        if (b.kind == BandKind::MasterData && b.dataSource.compare(QStringLiteral("主表"), Qt::CaseInsensitive) != 0
            && b.dataSource.compare(QStringLiteral("从表"), Qt::CaseInsensitive) != 0)
            throw AppError(QStringLiteral("%1“%2”：未知的数据源“%3”").arg(bandTitle(b.kind), b.name, b.dataSource));
        for (const ReportObject &o : b.objects) {
            CompiledObject co{&o, {}};
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
                try {
                    co.text = CompiledText::compile(o.text, schema);
                } catch (const ExprError &e) {
                    throw AppError(QStringLiteral("%1“%2”的对象“%3”，%4").arg(bandTitle(b.kind), b.name, o.name, e.message()));
                }
            }
            cb.objects << co;
        }
        out << cb;
    }
    return out;
}

// The evaluation state of one band.
class Context : public EvalContext
{
public:
    const ReportData *data = nullptr;
    int page = 1;
    int totalPages = 0;
    int line = 0;
    int copy = 1;
    // Mutable because setDetailRow is const in EvalContext yet SUM must move the current row while
    // it evaluates its argument; -1 means no detail row, so detail fields read as Null.
    mutable int row = -1;
    // The rows SUM iterates; header and body bands point it at all rows, page footers at the rows
    // placed on that page.
    const QVector<int> *sumScope = nullptr;
    QVector<Value> variables;

    Value masterField(int col) const override
    {
        // Null when there is no master table or the master row is out of range.
        if (!data->master || data->masterRow < 0 || data->masterRow >= data->master->rowCount())
            return Value();
        return Value::fromVariant(data->master->value(data->masterRow, col), data->master->displayFormat(col));
    }
    Value detailField(int col) const override
    {
        if (!data->detail || row < 0 || row >= data->detail->rowCount())
            return Value();
        return Value::fromVariant(data->detail->value(row, col), data->detail->displayFormat(col));
    }
    // QVector::value yields a default (Null) Value for an index outside the list.
    Value variable(int index) const override { return variables.value(index); }
    Value builtin(int which) const override
    {
        switch (which) {
        case BiDate: return Value::ofDate(data->now.date());
        case BiTime: return Value::ofText(data->now.time().toString(QStringLiteral("HH:mm:ss")));
        case BiPage: return Value::ofInt(page);
        case BiTotalPages: return Value::ofInt(totalPages);
        case BiCopy: return Value::ofInt(copy);
        // BiLine and any unlisted code fall here.
        default: return Value::ofInt(line);
        }
    }
    QVector<int> sumRows() const override { return sumScope ? *sumScope : QVector<int>(); }
    void setDetailRow(int r) const override { row = r; }
    int detailRow() const override { return row; }
};

class Layout
{
public:
    Layout(const ReportTemplate &t, const QVector<CompiledBand> &bands, const ReportData &data, int totalPages, int copy = 1)
        : m_t(t), m_bands(bands), m_data(data)
    {
        m_ctx.data = &data;
        m_ctx.totalPages = totalPages;
        m_ctx.copy = copy;
        // Converted once in data.variables order, matching the variable indices that schemaOf
        // hands the compiler.
        for (const ReportVariable &v : data.variables)
            m_ctx.variables << Value::fromVariant(v.value, v.format);
        // All detail row indices 0 … n-1, the scope SUM uses outside page footers.
        const int rows = data.detail ? data.detail->rowCount() : 0;
        m_allRows.resize(rows);
        std::iota(m_allRows.begin(), m_allRows.end(), 0);
        m_size = t.page.size();
        m_bottom = m_size.height() - t.page.margins.bottom();
        // Every page footer's height is reserved at the bottom of each page, whether or not
        // footers grow.
        for (const CompiledBand &b : bands)
            if (b.band->kind == BandKind::PageFooter)
                m_footerHeight += b.band->height;
    }

    // Body order is fixed: master data bands in template order, then blank lines, then summary. A
    // 主表 band is placed once with no detail row; any other master data band (从表) is placed once
    // per detail row with Line = row + 1.
    QVector<PreparedPage> run()
    {
        startPage();
        const int recordCount = m_allRows.size();
        for (const CompiledBand &b : m_bands) {
            if (b.band->kind != BandKind::MasterData)
                continue;
            if (b.band->dataSource.compare(QStringLiteral("主表"), Qt::CaseInsensitive) == 0) {
                m_ctx.line = 1;
                place(b, -1, &m_allRows);
            } else {
                for (int r = 0; r < recordCount; ++r) {
                    m_ctx.line = r + 1;
                    place(b, r, &m_allRows);
                }
            }
        }
        // SumRow defaults to 10; a non-numeric value converts to 0, which yields no blank lines.
        int sumRow = 10;
        for (const ReportVariable &v : m_data.variables)
            if (v.name.compare(QStringLiteral("SumRow"), Qt::CaseInsensitive) == 0)
                sumRow = v.value.toInt();
        const int blanks = std::max(0, sumRow - 1 - recordCount);
        for (const CompiledBand &b : m_bands)
            if (b.band->kind == BandKind::BlankLines)
                for (int i = 0; i < blanks; ++i) {
                    m_ctx.line = recordCount + 1 + i;
                    place(b, -1, &m_allRows);
                }
        // Summary bands see Line as 0.
        m_ctx.line = 0;
        for (const CompiledBand &b : m_bands)
            if (b.band->kind == BandKind::Summary)
                place(b, -1, &m_allRows);
        finishPage();
        return m_pages;
    }

private:
    const ReportTemplate &m_t;
    const QVector<CompiledBand> &m_bands;
    const ReportData &m_data;
    Context m_ctx;
    QVector<int> m_allRows;
    QVector<int> m_pageRows;
    QVector<PreparedPage> m_pages;
    PreparedPage m_page;
    QSizeF m_size;
    double m_y = 0;
    double m_bottom = 0;
    double m_footerHeight = 0;
    bool m_pageHasData = false;

    void startPage()
    {
        m_page = PreparedPage{m_size, {}};
        m_pageRows.clear();
        m_pageHasData = false;
        // Page numbers count from 1 by pages already finished.
        m_ctx.page = m_pages.size() + 1;
        m_y = m_t.page.margins.top();
        for (const BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::ColumnHeader}) {
            // The report title is drawn only on the first page.
            if (k == BandKind::ReportTitle && !m_pages.isEmpty())
                continue;
            for (const CompiledBand &b : m_bands)
                if (b.band->kind == k)
                    m_y += render(b, m_y, -1, &m_allRows, m_page.items);
        }
    }

    void finishPage()
    {
        // Footers start at a fixed position above the bottom margin; each one's returned height
        // moves the next one down.
        double y = m_bottom - m_footerHeight;
        for (const CompiledBand &b : m_bands)
            if (b.band->kind == BandKind::PageFooter)
                y += render(b, y, -1, &m_pageRows, m_page.items);
        m_pages << m_page;
    }

    // A band of the body: onto a new page when it does not fit above the footers.
    void place(const CompiledBand &b, int row, const QVector<int> *scope)
    {
        QVector<Primitive> items;
        double h = render(b, m_y, row, scope, items);
        // Breaks only if the page already holds body data; a band taller than the free space on an
        // empty page is placed anyway instead of breaking forever. The epsilon keeps an exact fit
        // on the current page.
        if (m_y + h > m_bottom - m_footerHeight + 1e-9 && m_pageHasData) {
            finishPage();
            startPage();
            items.clear();
            // Rendered again because the top and the page number changed on the new page.
            h = render(b, m_y, row, scope, items);
        }
        m_page.items += items;
        m_y += h;
        m_pageHasData = true;
        // Only detail rows count toward the page's SUM scope.
        if (row >= 0)
            m_pageRows << row;
    }

    double render(const CompiledBand &b, double top, int row, const QVector<int> *scope, QVector<Primitive> &out)
    {
        // Set before any object is evaluated so field and SUM lookups see this band's row and
        // scope.
        m_ctx.row = row;
        m_ctx.sumScope = scope;
        const double left = m_t.page.margins.left();
        // Starts at the band's height; grown objects may only enlarge it.
        double height = b.band->height;
        for (const CompiledObject &co : b.objects) {
            const ReportObject &o = *co.obj;
            const QRectF r = o.rect.translated(left, top);
            switch (o.kind) {
            case ObjectKind::Text: {
                const QString text = evaluate(b, co);
                TextBox t;
                t.font = TextFont{printFamily(o.fontFamily), o.fontSize, o.bold, o.italic};
                t.align = o.align;
                t.lineHeight = lineHeightMm(t.font);
                // Framed text keeps 0.8 mm from each side, capped at a quarter of the width: a 2
                // mm cell gets 0.5 mm.
                t.padding = o.border > 0 ? std::min(kCellPaddingMm, r.width() / 4) : 0;
                t.lines = wrapText(text, t.font, r.width() - 2 * t.padding, o.wordWrap);
                t.rect = r;
                if (o.grow) {
                    t.rect.setHeight(std::max(r.height(), t.lines.size() * t.lineHeight));
                    // Band height covers the object's offset plus its grown height: object at y 2
                    // with 3 lines of 4.2 mm gives 2 + 12.6 = 14.6, over an 8 mm band.
                    height = std::max(height, o.rect.y() + t.rect.height());
                } else {
                    // Keeps as many whole lines as fit, at least one; the epsilon makes 10 mm / 5
                    // mm count as 2 lines, not 1.
                    const int fit = std::max(1, int(std::floor(r.height() / t.lineHeight + 1e-6)));
                    if (t.lines.size() > fit)
                        t.lines = t.lines.mid(0, fit);
                }
                // The frame is emitted before the text, so the text is drawn over it.
                if (o.border > 0)
                    out << RectPrim{t.rect, o.border};
                out << t;
                break;
            }
            case ObjectKind::Line:
                out << LinePrim{r.topLeft(), r.bottomRight(), o.penWidth};
                break;
            case ObjectKind::Frame:
                out << RectPrim{r, o.penWidth};
                break;
            case ObjectKind::Image: {
                QImage img = QImage::fromData(o.image);
                if (img.isNull()) {
                    out << ErrorBoxPrim{r, QStringLiteral("图片无效")};
                    break;
                }
                QRectF target = r;
                // Scaled to fit inside the rect and centred in it.
                if (o.keepRatio && img.width() > 0 && img.height() > 0) {
                    QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                    target = QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
                }
                out << ImagePrim{target, img};
                break;
            }
            case ObjectKind::Barcode: {
                const QString data = evaluate(b, co);
                // Empty barcode data draws nothing.
                if (!data.isEmpty())
                    out << barcodePrimitive(o.barcode, data, r, o.showText);
                break;
            }
            }
        }
        return height;
    }

    // Evaluation errors get the same band and object prefix as compile errors.
    QString evaluate(const CompiledBand &b, const CompiledObject &co)
    {
        try {
            return co.text.evaluate(m_ctx, co.obj->format);
        } catch (const ExprError &e) {
            throw AppError(QStringLiteral("%1“%2”的对象“%3”，%4").arg(bandTitle(b.band->kind), b.band->name, co.obj->name, e.message()));
        }
    }
};

} // namespace

// Names are listed in the tables' column order and the variables' order, which are the indices
// Context reads by.
Schema schemaOf(const ReportData &data)
{
    Schema s;
    if (data.master)
        s.masterFields = data.master->fieldNames();
    if (data.detail)
        s.detailFields = data.detail->fieldNames();
    for (const ReportVariable &v : data.variables)
        s.variables << v.name;
    return s;
}

void checkTemplate(const ReportTemplate &t, const Schema &schema)
{
    // Compiles only to raise errors; the compiled bands are discarded.
    compileAll(t, schema);
}

namespace {

// Shifts a primitive down by dy: both ends of a line; the rect of any other kind, and for barcodes
// also each bar and caption.
Primitive movedDown(Primitive p, double dy)
{
    std::visit([dy](auto &x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, LinePrim>) {
            x.from.ry() += dy;
            x.to.ry() += dy;
        } else {
            x.rect.translate(0, dy);
            if constexpr (std::is_same_v<T, BarcodePrim>) {
                for (QRectF &bar : x.bars)
                    bar.translate(0, dy);
                for (TextBox &text : x.texts)
                    text.rect.translate(0, dy);
            }
        }
    }, p);
    return p;
}

} // namespace

PreparedDocument prepareReport(const ReportTemplate &t, const ReportData &data)
{
    const QVector<CompiledBand> bands = compileAll(t, schemaOf(data));
    PreparedDocument doc;
    doc.printerName = t.page.printerName;
    // Several copies on one sheet: the report is laid out on a slice of the sheet, then each
    // page is repeated down the sheet.
    const int copies = std::max(1, t.page.copies);
    ReportTemplate slice = t;
    // Landscape splits the sheet's width, portrait its height: an A4 portrait sheet (297 mm) with
    // 2 copies gives 148.5 mm slices.
    if (copies > 1) {
        if (t.page.landscape)
            slice.page.paper.setWidth(t.page.paper.width() / copies);
        else
            slice.page.paper.setHeight(t.page.paper.height() / copies);
    }
    // The first pass, with TotalPages 0, only counts pages; the second uses that count so
    // TotalPages prints right.
    const int total = Layout(slice, bands, data, 0).run().size();
    doc.pages = Layout(slice, bands, data, total).run();
    if (copies > 1) {
        // Each copy is laid out on its own, so that it may say which copy it is ([Copy]).
        const double step = slice.page.size().height();
        for (int k = 1; k < copies; ++k) {
            const QVector<PreparedPage> copy = Layout(slice, bands, data, total, k + 1).run();
            // Only pages present in both the first copy and this one are merged.
            for (int i = 0; i < doc.pages.size() && i < copy.size(); ++i)
                for (const Primitive &p : copy[i].items)
                    doc.pages[i].items << movedDown(p, k * step);
        }
        for (PreparedPage &page : doc.pages)
            page.size = t.page.size();
    }
    return doc;
}

QStringList wrapText(const QString &text, const TextFont &font, double widthMm, bool wordWrap)
{
    struct Key
    {
        QString text;
        TextFont font;
        double width;
        bool wrap;
        // Equality compares the whole TextFont while the hash uses a subset of it; equal keys
        // still hash alike.
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const
        {
            return qHashMulti(0, k.text, k.font.family, k.font.size, k.font.bold, k.width, k.wrap);
        }
    };
    // One cache per thread, so no locking; cleared wholesale once it passes 200000 entries.
    static thread_local std::unordered_map<Key, QStringList, KeyHash> cache;
    const Key key{text, font, widthMm, wordWrap};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() > 200000)
        cache.clear();

    QStringList lines;
    const QFont f = referenceFont(font);
    // Most cells hold one short line: measured without a layout when it plainly fits.
    if (!text.contains(QLatin1Char('\n'))) {
        static thread_local QHash<QString, QFontMetricsF> metrics;
        const QString fontKey = f.key();
        auto m = metrics.find(fontKey);
        if (m == metrics.end())
            m = metrics.insert(fontKey, QFontMetricsF(f));
        // Without wrapping, a line without newlines is kept whole even when wider than the cell;
        // the width is turned from mm into reference units to compare.
        if (!wordWrap || m->horizontalAdvance(text) <= widthMm / kMmPerUnit) {
            lines << text;
            cache.emplace(key, lines);
            return lines;
        }
    }
    QTextOption option;
    // Breaks at word boundaries, and inside a word when it alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // Empty paragraphs stay as empty lines so blank lines keep their height; without wrapping,
        // each paragraph is one line.
        if (!wordWrap || paragraph.isEmpty()) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, f);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(widthMm / kMmPerUnit);
            // Each layout line is cut from the paragraph by its start and length.
            lines << paragraph.mid(l.textStart(), l.textLength());
        }
        layout.endLayout();
    }
    cache.emplace(key, lines);
    return lines;
}

double lineHeightMm(const TextFont &font)
{
    // The font's line spacing in reference units, converted to millimetres.
    return QFontMetricsF(referenceFont(font)).lineSpacing() * kMmPerUnit;
}

} // namespace report
