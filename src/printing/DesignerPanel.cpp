/*
 * Builds the designer's property panel: one form row per editable property, with only the rows
 * that fit the current selection shown. showSelection copies the template and selection into the
 * panel and fills the widgets while m_loading is set, so their signals do nothing. After that,
 * each widget's finished, toggled or activated signal runs commit. commit changes only the
 * property of the widget that sent the signal, on a copy of the stored template, and emits edited
 * with the whole template when something differs. loadImage reads an image file through the
 * prompter and emits it the same way. m_t changes only in showSelection, so the panel shows an
 * edit only after showSelection is called again.
 */
#include "DesignerPanel.h"
#include "core/Prompter.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Millimetre spin box from 0 to max with one decimal. The border and pen boxes raise this to two
// decimals later.
QDoubleSpinBox *mmSpin(QWidget *parent, const char *name, double max = 2000)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Indexes follow the combo items: 0 is left or top, 1 is centre, 2 is right or bottom. commit ORs
// one flag from each table.
const Qt::Alignment kHAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
const Qt::Alignment kVAlign[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

} // namespace

DesignerPanel::DesignerPanel(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    m_caption = named(new QLabel(this), "lbCaption");
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    outer->addWidget(m_caption);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    outer->addLayout(m_form);
    // The stretch keeps the rows packed at the top of the panel.
    outer->addStretch();

    edtName = named(new QLineEdit(this), "edtName");
    spnLeft = mmSpin(this, "spnLeft");
    spnTop = mmSpin(this, "spnTop");
    spnWidth = mmSpin(this, "spnWidth");
    spnHeight = mmSpin(this, "spnHeight");
    edtText = named(new QLineEdit(this), "edtText");
    btnExpr = named(new QPushButton(QStringLiteral("表达式…"), this), "btnExpr");
    cbFont = named(new QFontComboBox(this), "cbFont");
    spnFontSize = named(new QDoubleSpinBox(this), "spnFontSize");
    spnFontSize->setRange(1, 200);
    spnFontSize->setDecimals(1);
    spnFontSize->setSuffix(QStringLiteral(" 磅"));
    chkBold = named(new QCheckBox(QStringLiteral("粗体"), this), "chkBold");
    chkItalic = named(new QCheckBox(QStringLiteral("斜体"), this), "chkItalic");
    cbHAlign = named(new QComboBox(this), "cbHAlign");
    cbHAlign->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    cbVAlign = named(new QComboBox(this), "cbVAlign");
    cbVAlign->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    chkWrap = named(new QCheckBox(QStringLiteral("自动换行"), this), "chkWrap");
    chkGrow = named(new QCheckBox(QStringLiteral("自动伸展"), this), "chkGrow");
    spnBorder = mmSpin(this, "spnBorder", 5);
    spnPen = mmSpin(this, "spnPen", 5);
    spnBorder->setDecimals(2);
    spnPen->setDecimals(2);
    spnBorder->setSingleStep(0.1);
    spnPen->setSingleStep(0.1);
    cbFormat = named(new QComboBox(this), "cbFormat");
    cbFormat->setEditable(true);
    // The empty first item means no display format.
    cbFormat->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("0"),
                        QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:nn:ss")});
    cbBarcode = named(new QComboBox(this), "cbBarcode");
    cbBarcode->addItems({QStringLiteral("Code128"), QStringLiteral("EAN-13"), QStringLiteral("QR码")});
    chkShowText = named(new QCheckBox(QStringLiteral("条码下显示文字"), this), "chkShowText");
    btnImage = named(new QPushButton(QStringLiteral("载入图片…"), this), "btnImage");
    chkKeepRatio = named(new QCheckBox(QStringLiteral("保持比例"), this), "chkKeepRatio");
    edtBandName = named(new QLineEdit(this), "edtBandName");
    spnBandHeight = mmSpin(this, "spnBandHeight");
    cbDataSource = named(new QComboBox(this), "cbDataSource");
    cbDataSource->addItems({QStringLiteral("主表"), QStringLiteral("从表")});

    // The bold and italic boxes share one container, and the text edit shares one with the
    // expression button, so each pair shows and hides as a single form row.
    auto *style = new QWidget(this);
    auto *styleRow = new QHBoxLayout(style);
    styleRow->setContentsMargins(0, 0, 0, 0);
    styleRow->addWidget(chkBold);
    styleRow->addWidget(chkItalic);
    auto *textRow = new QWidget(this);
    auto *textLay = new QHBoxLayout(textRow);
    textLay->setContentsMargins(0, 0, 0, 0);
    textLay->addWidget(edtText, 1);
    textLay->addWidget(btnExpr);

    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("名称："), edtName}, {QStringLiteral("左边："), spnLeft}, {QStringLiteral("上边："), spnTop},
        {QStringLiteral("宽度："), spnWidth}, {QStringLiteral("高度："), spnHeight}, {QStringLiteral("文本："), textRow},
        {QStringLiteral("字体："), cbFont}, {QStringLiteral("字号："), spnFontSize}, {QStringLiteral("字形："), style},
        {QStringLiteral("水平对齐："), cbHAlign}, {QStringLiteral("垂直对齐："), cbVAlign}, {QString(), chkWrap},
        {QString(), chkGrow}, {QStringLiteral("边框线宽："), spnBorder}, {QStringLiteral("线宽："), spnPen},
        {QStringLiteral("显示格式："), cbFormat}, {QStringLiteral("条码类型："), cbBarcode}, {QString(), chkShowText},
        {QStringLiteral("图片："), btnImage}, {QString(), chkKeepRatio}, {QStringLiteral("区名称："), edtBandName},
        {QStringLiteral("区高度："), spnBandHeight}, {QStringLiteral("数据源："), cbDataSource}};
    // m_fields keeps every row's field widget so setRows can show or hide any row by its widget.
    for (const auto &[label, w] : rows) {
        m_form->addRow(label, w);
        m_fields << w;
    }

    // Text and number fields commit on editingFinished, so there is one commit per finished edit
    // rather than one per keystroke.
    for (QLineEdit *e : {edtName, edtText, edtBandName})
        connect(e, &QLineEdit::editingFinished, this, &DesignerPanel::commit);
    for (QDoubleSpinBox *s : {spnLeft, spnTop, spnWidth, spnHeight, spnFontSize, spnBorder, spnPen, spnBandHeight})
        connect(s, &QDoubleSpinBox::editingFinished, this, &DesignerPanel::commit);
    for (QCheckBox *c : {chkBold, chkItalic, chkWrap, chkGrow, chkShowText, chkKeepRatio})
        connect(c, &QCheckBox::toggled, this, &DesignerPanel::commit);
    // activated fires only on a user choice and not on setCurrentIndex, so filling the combos does
    // not commit.
    for (QComboBox *c : {static_cast<QComboBox *>(cbFont), cbHAlign, cbVAlign, cbBarcode, cbDataSource})
        connect(c, &QComboBox::activated, this, &DesignerPanel::commit);
    // Text typed into the editable format combo arrives through its line edit. commit maps that
    // sender back to cbFormat.
    connect(cbFormat->lineEdit(), &QLineEdit::editingFinished, this, &DesignerPanel::commit);
    connect(cbFormat, &QComboBox::activated, this, &DesignerPanel::commit);
    connect(btnExpr, &QPushButton::clicked, this, &DesignerPanel::expressionRequested);
    connect(btnImage, &QPushButton::clicked, this, &DesignerPanel::loadImage);
    // All rows start hidden until a selection is shown.
    setRows({});
}

void DesignerPanel::setRows(const QList<QWidget *> &shown)
{
    for (QWidget *w : m_fields)
        m_form->setRowVisible(w, shown.contains(w));
}

void DesignerPanel::showSelection(const ReportTemplate &t, const QVector<design::ObjRef> &objects, int band)
{
    m_loading = true;
    m_t = t;
    // Only a single selected object is shown. With several, the default ref is used, and
    // design::object rejects it.
    m_obj = objects.size() == 1 ? objects.first() : design::ObjRef{};
    // The band is used only when no object is selected.
    m_band = objects.isEmpty() ? band : -1;
    const ReportObject *o = design::object(t, m_obj);
    // These parents are the row containers built in the constructor, and they are used as the
    // rows' field widgets.
    QWidget *textRow = btnExpr->parentWidget(), *style = chkBold->parentWidget();
    if (o) {
        m_caption->setText(design::objectTitle(o->kind) + QStringLiteral("：") + o->name);
        edtName->setText(o->name);
        spnLeft->setValue(o->rect.x());
        spnTop->setValue(o->rect.y());
        spnWidth->setValue(o->rect.width());
        spnHeight->setValue(o->rect.height());
        edtText->setText(o->text);
        cbFont->setCurrentFont(QFont(o->fontFamily));
        spnFontSize->setValue(o->fontSize);
        chkBold->setChecked(o->bold);
        chkItalic->setChecked(o->italic);
        // Turns alignment flags back into combo indexes, testing centre first. Example: AlignRight
        // | AlignVCenter gives 2 and 1.
        cbHAlign->setCurrentIndex(o->align & Qt::AlignHCenter ? 1 : o->align & Qt::AlignRight ? 2 : 0);
        cbVAlign->setCurrentIndex(o->align & Qt::AlignVCenter ? 1 : o->align & Qt::AlignBottom ? 2 : 0);
        chkWrap->setChecked(o->wordWrap);
        chkGrow->setChecked(o->grow);
        spnBorder->setValue(o->border);
        spnPen->setValue(o->penWidth);
        cbFormat->setCurrentText(o->format);
        // Works only while the BarcodeType order matches the combo items.
        cbBarcode->setCurrentIndex(int(o->barcode));
        chkShowText->setChecked(o->showText);
        chkKeepRatio->setChecked(o->keepRatio);
        QList<QWidget *> rows = {edtName, spnLeft, spnTop, spnWidth, spnHeight};
        switch (o->kind) {
        // Text objects show a border width; lines and frames show only the pen width beyond the
        // geometry.
        case ObjectKind::Text: rows << textRow << cbFont << spnFontSize << style << cbHAlign << cbVAlign << chkWrap << chkGrow << spnBorder << cbFormat; break;
        case ObjectKind::Line:
        case ObjectKind::Frame: rows << spnPen; break;
        case ObjectKind::Image: rows << btnImage << chkKeepRatio; break;
        case ObjectKind::Barcode: rows << textRow << cbBarcode << chkShowText << cbFont << spnFontSize; break;
        }
        setRows(rows);
    } else if (m_band >= 0 && m_band < t.bands.size()) {
        const ReportBand &b = t.bands[m_band];
        m_caption->setText(design::bandTitle(b.kind) + QStringLiteral("：") + b.name);
        edtBandName->setText(b.name);
        spnBandHeight->setValue(b.height);
        // Any data source other than the first item's text selects the second item.
        cbDataSource->setCurrentIndex(b.dataSource == QStringLiteral("主表") ? 0 : 1);
        QList<QWidget *> rows = {edtBandName, spnBandHeight};
        if (b.kind == BandKind::MasterData)
            rows << cbDataSource;
        setRows(rows);
    } else {
        // Several selected objects show only their count and no fields.
        m_caption->setText(objects.size() > 1 ? QStringLiteral("已选择 %1 个对象").arg(objects.size()) : QStringLiteral("未选择对象"));
        setRows({});
    }
    // Cleared at the end so widget signals emitted while filling were ignored by commit.
    m_loading = false;
}

void DesignerPanel::commit()
{
    // Only the field the user touched is taken, so showing a value never rounds the model.
    const QObject *src = sender();
    // Commits raised while filling are dropped, and a direct call with no sender does nothing.
    if (m_loading || !src)
        return;
    if (src == cbFormat->lineEdit())
        src = cbFormat;
    ReportTemplate after = m_t;
    if (design::object(m_t, m_obj)) {
        ReportObject &o = after.bands[m_obj.band].objects[m_obj.object];
        QRectF r = o.rect;
        if (src == spnLeft) r.moveLeft(spnLeft->value());
        if (src == spnTop) r.moveTop(spnTop->value());
        if (src == spnWidth) r.setWidth(spnWidth->value());
        if (src == spnHeight) r.setHeight(spnHeight->value());
        // The new rectangle goes through withRect with step 0, which applies the minimum sizes and
        // non-negative position without grid snapping. Example: a frame width typed as 0 becomes
        // 0.1.
        if (r != o.rect)
            o.rect = design::withRect(after, m_obj, r, 0).bands[m_obj.band].objects[m_obj.object].rect;
        if (src == edtName) o.name = edtName->text().trimmed();
        if (src == edtText) o.text = edtText->text();
        if (src == cbFont) o.fontFamily = cbFont->currentFont().family();
        if (src == spnFontSize) o.fontSize = spnFontSize->value();
        if (src == chkBold) o.bold = chkBold->isChecked();
        if (src == chkItalic) o.italic = chkItalic->isChecked();
        if (src == cbHAlign || src == cbVAlign)
            o.align = kHAlign[std::max(0, cbHAlign->currentIndex())] | kVAlign[std::max(0, cbVAlign->currentIndex())];
        if (src == chkWrap) o.wordWrap = chkWrap->isChecked();
        if (src == chkGrow) o.grow = chkGrow->isChecked();
        if (src == spnBorder) o.border = spnBorder->value();
        if (src == spnPen) o.penWidth = spnPen->value();
        if (src == cbFormat) o.format = cbFormat->currentText().trimmed();
        if (src == cbBarcode) o.barcode = BarcodeType(std::max(0, cbBarcode->currentIndex()));
        if (src == chkShowText) o.showText = chkShowText->isChecked();
        if (src == chkKeepRatio) o.keepRatio = chkKeepRatio->isChecked();
    } else if (m_band >= 0 && m_band < after.bands.size()) {
        ReportBand &b = after.bands[m_band];
        if (src == edtBandName) b.name = edtBandName->text().trimmed();
        // Step 0 means only the 1 mm minimum from withBandHeight applies.
        if (src == spnBandHeight) b.height = design::withBandHeight(after, m_band, spnBandHeight->value(), 0).bands[m_band].height;
        // The data source is taken only for master data bands, the only kind that shows this row.
        if (src == cbDataSource && b.kind == BandKind::MasterData) b.dataSource = cbDataSource->currentText();
    } else {
        return;
    }
    // An action that leaves the template equal, such as choosing the same item again, emits
    // nothing.
    if (!(after == m_t))
        emit edited(after, QStringLiteral("属性"));
}

void DesignerPanel::loadImage()
{
    // Works only when a single object is selected.
    if (!design::object(m_t, m_obj))
        return;
    const QString file = Prompter::instance()->openFileName(QStringLiteral("载入图片"), QString(),
                                                           QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    // A file that cannot be opened gives empty bytes, which then fail the image check below.
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (QImage::fromData(bytes).isNull()) {
        ShowWarnMsg(QStringLiteral("不是有效的图片文件。"));
        return;
    }
    ReportTemplate after = m_t;
    // The file's own bytes are stored, not re-encoded, so the template keeps the original image
    // format.
    after.bands[m_obj.band].objects[m_obj.object].image = bytes;
    emit edited(after, QStringLiteral("图片"));
}
