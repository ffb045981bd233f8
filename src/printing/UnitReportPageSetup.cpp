/*
 * Shows a dialog that edits a copy of a ReportPage: a paper preset list, width and height, four
 * margins and the orientation. Picking a preset writes its size into the spin boxes with their
 * signals blocked, while editing the size selects the preset whose portrait measures match, or the
 * last custom item when none does. page() starts from the stored copy and takes each shown value
 * only where it differs from the stored one by at least 0.05, so the one-decimal spin boxes do not
 * round away values the user left alone.
 */
#include "UnitReportPageSetup.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Width and height in millimetres, portrait order.
struct Paper
{
    const char *name;
    double width, height;
};

// Portrait measures; the continuous forms are the pre-printed delivery-bill papers.
const Paper kPapers[] = {{"A4 (210 × 297 mm)", 210, 297}, {"A5 (148 × 210 mm)", 148, 210},
                         {"B5 (176 × 250 mm)", 176, 250}, {"二等分 (210 × 148 mm)", 210, 148},
                         {"连续纸 241 × 140 mm", 241, 140}, {"连续纸 241 × 93 mm", 241, 93},
                         {"标签 40 × 30 mm", 40, 30}};

// The range is set before the value, so a stored value outside it is shown clamped, and one
// decimal means a stored 12.34 shows as 12.3.
QDoubleSpinBox *spin(QWidget *parent, const char *name, double min, double max, double value)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" mm"));
    s->setValue(value);
    return s;
}

} // namespace

TfrmReportPageSetup::TfrmReportPageSetup(const ReportPage &page, QWidget *parent) : TfrmBase(parent), m_page(page)
{
    setObjectName(QStringLiteral("frmReportPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    cbPaper = new QComboBox(this);
    cbPaper->setObjectName(QStringLiteral("cbPaper"));
    for (const Paper &p : kPapers)
        cbPaper->addItem(QString::fromUtf8(p.name));
    // The custom item sits at index std::size(kPapers), the value sizeEdited uses for no match.
    cbPaper->addItem(QStringLiteral("自定义"));
    // Height allows up to 5000 mm while width stops at 2000 mm.
    spnWidth = spin(this, "spnWidth", 10, 2000, page.paper.width());
    spnHeight = spin(this, "spnHeight", 10, 5000, page.paper.height());
    spnLeft = spin(this, "spnLeft", 0, 100, page.margins.left());
    spnTop = spin(this, "spnTop", 0, 100, page.margins.top());
    spnRight = spin(this, "spnRight", 0, 100, page.margins.right());
    spnBottom = spin(this, "spnBottom", 0, 100, page.margins.bottom());
    rbPortrait = new QRadioButton(QStringLiteral("纵向"), this);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("横向"), this);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    (page.landscape ? rbLandscape : rbPortrait)->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *paperBox = new QGroupBox(QStringLiteral("纸张"), this);
    auto *paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("纸张大小："), cbPaper);
    paperForm->addRow(QStringLiteral("宽度："), spnWidth);
    paperForm->addRow(QStringLiteral("高度："), spnHeight);
    auto *orient = new QHBoxLayout;
    orient->addWidget(rbPortrait);
    orient->addWidget(rbLandscape);
    paperForm->addRow(QStringLiteral("方向："), orient);
    auto *marginBox = new QGroupBox(QStringLiteral("页边距"), this);
    auto *marginForm = new QFormLayout(marginBox);
    marginForm->addRow(QStringLiteral("左："), spnLeft);
    marginForm->addRow(QStringLiteral("上："), spnTop);
    marginForm->addRow(QStringLiteral("右："), spnRight);
    marginForm->addRow(QStringLiteral("下："), spnBottom);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *lay = new QVBoxLayout(this);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(paperBox);
    boxes->addWidget(marginBox);
    lay->addLayout(boxes);
    lay->addLayout(buttons);

    // Run once before the connections so the list shows the preset matching the loaded size, or
    // custom.
    sizeEdited();
    // activated fires only on a user choice, not on the setCurrentIndex in sizeEdited, so the two
    // handlers do not call each other.
    connect(cbPaper, &QComboBox::activated, this, &TfrmReportPageSetup::paperChosen);
    connect(spnWidth, &QDoubleSpinBox::valueChanged, this, &TfrmReportPageSetup::sizeEdited);
    connect(spnHeight, &QDoubleSpinBox::valueChanged, this, &TfrmReportPageSetup::sizeEdited);
    connect(btnOK, &QPushButton::clicked, this, &TfrmReportPageSetup::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmReportPageSetup::reject);
}

void TfrmReportPageSetup::paperChosen(int index)
{
    // Choosing custom, past the presets, keeps the current size.
    if (index < 0 || index >= int(std::size(kPapers)))
        return;
    // Blocking stops sizeEdited from running between the two setValue calls, when the new width
    // and old height could match another preset or none.
    const QSignalBlocker bw(spnWidth), bh(spnHeight);
    spnWidth->setValue(kPapers[index].width);
    spnHeight->setValue(kPapers[index].height);
}

void TfrmReportPageSetup::sizeEdited()
{
    // found starts at the custom index; the loop leaves it at the last preset matching both
    // measures in portrait order, so 297 × 210 entered by hand shows custom. The minimum of 10
    // keeps qFuzzyCompare away from zero.
    int found = int(std::size(kPapers));
    for (int i = 0; i < int(std::size(kPapers)); ++i)
        if (qFuzzyCompare(spnWidth->value(), kPapers[i].width) && qFuzzyCompare(spnHeight->value(), kPapers[i].height))
            found = i;
    cbPaper->setCurrentIndex(found);
}

ReportPage TfrmReportPageSetup::page() const
{
    // Copying m_page keeps every field the dialog does not edit.
    ReportPage p = m_page;
    // Untouched values keep their stored precision.
    auto keep = [](double stored, const QDoubleSpinBox *s) { return std::abs(stored - s->value()) < 0.05 ? stored : s->value(); };
    p.paper = QSizeF(keep(m_page.paper.width(), spnWidth), keep(m_page.paper.height(), spnHeight));
    p.margins = QMarginsF(keep(m_page.margins.left(), spnLeft), keep(m_page.margins.top(), spnTop),
                          keep(m_page.margins.right(), spnRight), keep(m_page.margins.bottom(), spnBottom));
    // Only the flag changes; width and height are not swapped for landscape.
    p.landscape = rbLandscape->isChecked();
    return p;
}
