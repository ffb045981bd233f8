/*
 * Lays out the input dialog: a field grid, a stretch, a separator line, and a right-aligned row of
 * three buttons. The code box then becomes the first entry of the grid. AddInput places each label
 * and box pair in reading order from a running position and chains the tab order. It also records
 * labels tied to list columns, which ApplyListCaptions later retitles from the list grid's
 * headers. Each time the dialog is shown, its size is fixed to its size hint, so every box added
 * before showing counts toward the size.
 */
#include "UnitBaseInput.h"
#include "DbGrid.h"
#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBaseInput::TfrmBaseInput(QWidget *parent) : TfrmBase(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(12, 12, 12, 10);
    FFields = new QGridLayout;
    FFields->setHorizontalSpacing(8);
    FFields->setVerticalSpacing(8);
    main->addLayout(FFields);
    main->addStretch();

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    main->addWidget(line);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, no button becomes the default when it gets focus, so Enter typed
        // in a box does not press the last focused button.
        b->setAutoDefault(false);
        b->setMinimumWidth(86);
        bottom->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("新增(&A)"));
    btnSave = button("btnSave", QStringLiteral("保存(&S)"));
    btnClose = button("btnClose", QStringLiteral("关闭(&C)"));
    main->addLayout(bottom);
    // Only 关闭 gets a handler here, and it rejects the dialog; 新增 and 保存 are left for the derived
    // forms to connect.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    // The code box is the first AddInput, so it takes pair position 0, the top-left place, and
    // starts the tab chain.
    lbCode = AddInput(QStringLiteral("编码"), edtCode);
}

// Each grid row holds FColumns pairs, and each pair uses two grid columns (label, box). A wider
// pair's box spans the rest of its columns. Example with FColumns 2: m_next 1 and pairSpan 2 give
// 1+2 > 2, so m_next jumps to 2 (row 1, column 0). The box spans 3 grid columns, and m_next ends
// at 4.
QLabel *TfrmBaseInput::AddInput(const QString &caption, QWidget *input, const QString &field, int pairSpan)
{
    pairSpan = std::clamp(pairSpan, 1, FColumns);
    if (m_next % FColumns + pairSpan > FColumns)
        m_next += FColumns - m_next % FColumns; // start a new row
    const int row = m_next / FColumns, col = (m_next % FColumns) * 2;
    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With the buddy set, a mnemonic in the caption moves focus to the box.
    label->setBuddy(input);
    // Boxes made without a parent become children of the dialog here.
    input->setParent(this);
    input->setMinimumWidth(170);
    FFields->addWidget(label, row, col);
    FFields->addWidget(input, row, col + 1, 1, pairSpan * 2 - 1);
    m_next += pairSpan;
    if (!field.isEmpty())
        BindFieldLabel(label, field);
    if (m_lastInput)
        setTabOrder(m_lastInput, input); // tab order follows the order of the boxes
    m_lastInput = input;
    return label;
}

// The key is upper-cased, so lookups ignore case; a second label bound to the same field replaces
// the first in the map.
void TfrmBaseInput::BindFieldLabel(QLabel *label, const QString &field)
{
    label->setObjectName(QStringLiteral("lb") + field);
    m_fieldLabels.insert(field.toUpper(), label);
}

// A label keeps its own caption when its field is not a column of the list, when the header is
// empty, or when the header equals the field name ignoring case.
void TfrmBaseInput::ApplyListCaptions(const DbGrid *listGrid)
{
    if (!listGrid || !listGrid->datasetModel())
        return;
    const DatasetModel *model = listGrid->datasetModel();
    for (auto it = m_fieldLabels.cbegin(); it != m_fieldLabels.cend(); ++it) {
        const int col = model->columnOf(it.key());
        const QString caption = col < 0 ? QString() : model->headerData(col, Qt::Horizontal).toString().trimmed();
        if (!caption.isEmpty() && caption.compare(it.key(), Qt::CaseInsensitive) != 0) // a column without a caption
            it.value()->setText(caption);
    }
}

// Walks the focus chain starting at edtCode and skips buttons, read-only line edits, and hidden,
// disabled or non-tabbing widgets. It stops after one full loop without moving focus if nothing
// fits.
void TfrmBaseInput::FocusFirstInput()
{
    QWidget *w = edtCode;
    do {
        auto *edit = qobject_cast<QLineEdit *>(w);
        const bool input = !qobject_cast<QAbstractButton *>(w) && !(edit && edit->isReadOnly());
        if (input && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus();
            return;
        }
        w = w->nextInFocusChain();
    } while (w && w != edtCode);
}

void TfrmBaseInput::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // Fixing the size to the hint keeps the dialog from being resized once its boxes are in place.
    setFixedSize(sizeHint());
}
