/*
 * Adds a search strip above the grid and a class tree to its left of the base-information list. A
 * concrete list sets FClassTable, FSearchFields and FIMCode, and FormShow shows the tree, btnClass
 * and BitBtn1 only for the ones it set. Rows are filtered through RefreshRecord in two ways. The
 * strip builds a WHERE from the picked field and key, and a tree node builds one on CLASSID. With
 * a class table, LoadFirstPage fills the tree instead of loading rows, and the node selected there
 * brings the page.
 */
#include "UnitBaseBaseInfoLeftManager.h"
#include "ClassTree.h"
#include "FormRoutines.h"
#include "DbGrid.h"
#include "UnitClassSelect.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/IMCodeRegen.h"
#include "db/UnitDm.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

TfrmBaseBaseInfoLeftManager::TfrmBaseBaseInfoLeftManager(Dataset *query, QWidget *parent)
    : TfrmBaseBaseInfoManager(query, parent)
{
    // A white strip for the search controls, added to m_stripLayout at the end; AddSearchWidget
    // places a list's own controls in it before the trailing stretch.
    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setAutoFillBackground(true);
    QPalette pal = pnlSearch->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnlSearch->setPalette(pal);
    auto *lay = new QHBoxLayout(pnlSearch);
    lay->setContentsMargins(6, 4, 6, 4);
    lay->addWidget(new QLabel(QStringLiteral("查询字段 "), pnlSearch));
    cbbField = new TFieldComboBox(pnlSearch);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    cbbField->setMinimumWidth(130);
    // The field list is rebuilt from FTableName and FSearchFields each time the drop-down opens.
    cbbField->onDropDown = [this] { cbbFieldDropDown(); };
    cbbField->installEventFilter(this);
    MakePickOnly(cbbField);
    SetEnterAction(cbbField);
    lay->addWidget(cbbField);
    auto *keyLabel = new QLabel(QStringLiteral("查询内容"), pnlSearch);
    lay->addWidget(keyLabel);
    edtKey = new QLineEdit(pnlSearch);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    edtKey->setMinimumWidth(180);
    keyLabel->setBuddy(edtKey);
    SetEnterAction(edtKey);
    lay->addWidget(edtKey);
    cbxLike = new QCheckBox(QStringLiteral("精确查询"), pnlSearch);
    cbxLike->setObjectName(QStringLiteral("cbxLike"));
    lay->addWidget(cbxLike);
    btnSearch = new QPushButton(QStringLiteral("查找(&S)"), pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    lay->addWidget(btnSearch);
    BitBtn1 = new QPushButton(QStringLiteral("生成拼音简码"), pnlSearch);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->hide();
    lay->addWidget(BitBtn1);
    lay->addStretch();
    m_stripLayout->addWidget(pnlSearch);

    // Hidden until FormShow sees a class table. As splitter widget 0 with stretch 0, it keeps its
    // width (180 at first) while the grid side takes the rest.
    tvClass = new QTreeWidget(m_body);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setMinimumWidth(160);
    tvClass->hide();
    m_body->insertWidget(0, tvClass);
    m_body->setStretchFactor(0, 0);
    m_body->setStretchFactor(1, 1);
    m_body->setSizes({180, 1000});
    TreeMenu = new QMenu(this);
    N16 = TreeMenu->addAction(QStringLiteral("刷新类别"));
    N16->setObjectName(QStringLiteral("N16"));
    tvClass->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvClass, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { TreeMenu->popup(tvClass->viewport()->mapToGlobal(pos)); });
    connect(N16, &QAction::triggered, this, &TfrmBaseBaseInfoLeftManager::N16Click);
    connect(tvClass, &QTreeWidget::currentItemChanged, this, &TfrmBaseBaseInfoLeftManager::tvClassChange);

    // No push button becomes a default one, so Enter in edtKey reaches only its returnPressed
    // search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    connect(edtKey, &QLineEdit::returnPressed, this, &TfrmBaseBaseInfoLeftManager::btnSearchClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmBaseBaseInfoLeftManager::btnSearchClick);
    connect(btnClass, &QToolButton::clicked, this, &TfrmBaseBaseInfoLeftManager::btnClassClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBaseBaseInfoLeftManager::BitBtn1Click);
}

TfrmBaseBaseInfoLeftManager::~TfrmBaseBaseInfoLeftManager()
{
    // The tree's change signal must not reach a half-destroyed list.
    tvClass->blockSignals(true);
}

bool TfrmBaseBaseInfoLeftManager::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == cbbField && ev->type() == QEvent::KeyPress) {
        // Enter leads on to the key box; the other keys work as in any pick-only drop-down.
        const int key = static_cast<QKeyEvent *>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edtKey->setFocus();
            return true;
        }
    }
    return TfrmBaseBaseInfoManager::eventFilter(obj, ev);
}

void TfrmBaseBaseInfoLeftManager::AddSearchWidget(QWidget *w)
{
    // Inserting at count() - 1 keeps the stretch last. The constructor leaves eight items with the
    // stretch last, so the first added widget goes to index 7, just after BitBtn1.
    auto *lay = static_cast<QHBoxLayout *>(pnlSearch->layout());
    w->setParent(pnlSearch);
    lay->insertWidget(lay->count() - 1, w);
}

void TfrmBaseBaseInfoLeftManager::FormShow()
{
    // Visibility follows what the concrete list set before showing: no FClassTable hides the tree
    // and btnClass, and no FIMCode.nameField hides BitBtn1.
    tvClass->setVisible(!FClassTable.isEmpty());
    btnClass->setVisible(!FClassTable.isEmpty());
    BitBtn1->setVisible(!FIMCode.nameField.isEmpty());
    TfrmBaseBaseInfoManager::FormShow();
}

void TfrmBaseBaseInfoLeftManager::LoadFirstPage()
{
    // Without classes, RefreshRecord runs with no condition.
    if (FClassTable.isEmpty())
        TfrmBaseBaseInfoManager::LoadFirstPage();
    else
        LoadClassTree(FClassTable, tvClass); // selecting the root loads page 1
}

void TfrmBaseBaseInfoLeftManager::AddFieldObj(const QString &enName, const QString &chName)
{
    cbbField->AddFieldObj(enName, chName);
}

const TFieldObj *TfrmBaseBaseInfoLeftManager::CurrentFieldObj() const
{
    return cbbField->CurrentFieldObj();
}

void TfrmBaseBaseInfoLeftManager::FillComboBoxField()
{
    cbbField->Refill(FTableName, FSearchFields);
}

void TfrmBaseBaseInfoLeftManager::cbbFieldDropDown()
{
    FillComboBoxField();
}

void TfrmBaseBaseInfoLeftManager::btnSearchClick()
{
    const TFieldObj *field = CurrentFieldObj();
    // Both a caption in the box and a field object are needed; otherwise the field list drops open
    // for a choice and nothing is searched.
    if (cbbField->currentText().trimmed().isEmpty() || !field) {
        ShowInfoMsg(QStringLiteral("请选择查询字段。"));
        cbbField->showPopup();
        return;
    }
    Guarded([&] { SearchRecord(field->FEnName, edtKey->text().trimmed(), cbxLike->isChecked()); });
}

void TfrmBaseBaseInfoLeftManager::SearchRecord(const QString &AField, const QString &AKey, bool AExact)
{
    // When the key is blank, the where stays empty; ListWhere turns it into " WHERE 1=1", so every
    // row comes back.
    QString where;
    if (!AKey.trimmed().isEmpty()) {
        // A date field is recognised by its caption in cbbField containing 日期, not by AField.
        // Other fields: key abc gives = 'abc' when exact, else LIKE '%abc%', both quoted by
        // QuotedStr.
        if (!cbbField->currentText().trimmed().contains(QStringLiteral("日期"))) {
            const QString key = AExact ? QuotedStr(AKey) : QuotedStr(QLatin1Char('%') + AKey + QLatin1Char('%'));
            const QString op = AExact ? QStringLiteral("=") : QStringLiteral("LIKE");
            // An input code matches the name read character by character or phrase by phrase.
            if (AField.compare(QLatin1String("IMCODE"), Qt::CaseInsensitive) == 0)
                where = QStringLiteral(" WHERE (%1 %2 %3 OR IMCODE2 %2 %3)").arg(AField, op, key);
            else
                where = QStringLiteral(" WHERE %1 %2 %3").arg(AField, op, key);
        } else {
            // A bad date warns and returns before RefreshRecord, so the grid keeps its rows. A
            // valid one serves as both bounds of BETWEEN and matches that single date.
            if (!IsDateText(AKey)) {
                ShowWarnMsg(QStringLiteral("日期非法，请重新输入。格式如：2011-01-01"));
                return;
            }
            where = QStringLiteral(" WHERE %1 BETWEEN %2 AND %2").arg(AField, QuotedStr(AKey.trimmed()));
        }
    }
    RefreshRecord(where);
}

void TfrmBaseBaseInfoLeftManager::tvClassChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    Guarded([&] {
        // A node for which NoteOf gives nothing lists every row; any other node lists the rows
        // whose CLASSID is among those ClassIdList builds for it.
        if (!NoteOf(node))
            RefreshRecord(QString());
        else
            RefreshRecord(QStringLiteral(" WHERE CLASSID IN(%1)").arg(ClassIdList(node)));
    });
}

void TfrmBaseBaseInfoLeftManager::btnClassClick()
{
    if (FClassTable.isEmpty())
        return;
    {
        // The dialog lives in its own block, so it is gone before the tree is rebuilt to show any
        // classes changed in it.
        TfrmClassSelect dlg(this);
        dlg.ShowMe(FClassTable);
    }
    LoadClassTree(FClassTable, tvClass);
}

void TfrmBaseBaseInfoLeftManager::N16Click()
{
    if (!FClassTable.isEmpty())
        LoadClassTree(FClassTable, tvClass);
}

void TfrmBaseBaseInfoLeftManager::BitBtn1Click()
{
    // Codes are regenerated for the rows of the list's dataset, which holds one page; a closed or
    // empty dataset gets FIMCode.emptyMessage instead.
    Dataset *ds = Query();
    if (!ds->isOpen() || ds->isEmpty()) {
        ShowWarnMsg(FIMCode.emptyMessage);
        return;
    }
    try {
        RegenerateIMCodes(ds, FTableName, FIMCode.nameField, FIMCode.keyField);
        // With reloadFirst, the page is reopened so the new codes show before doneMessage appears.
        if (FIMCode.reloadFirst)
            ds->open(); // the same statement and page
        ShowInfoMsg(FIMCode.doneMessage);
    } catch (const std::exception &e) {
        ShowInfoMsg(QStringLiteral("错误:") + ErrorText(e));
    }
    // Runs after success and failure alike, leaving the cursor on the first row.
    ds->first();
}
