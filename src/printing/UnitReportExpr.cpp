/*
 * Builds a dialog that edits one report expression: a tree of names on the left, built from the
 * schema's master fields, detail fields and variables plus fixed built-ins and functions, and a
 * plain-text editor on the right. Each tree item carries three texts: the name to use inside
 * brackets, a hint for the label, and the whole bracketed form. Activating an item calls
 * insertItem, which picks one of the two forms by counting brackets before the cursor. Both the
 * check button and OK run check, which compiles the text against the stored schema, and OK closes
 * only when it compiles.
 */
#include "UnitReportExpr.h"
#include "core/Prompter.h"
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A variable goes under the company group with its print-as-is hint only when it matches one of
// these names ignoring case; every other variable goes under the user group.
const QStringList kCompany = {QStringLiteral("CompanyName"), QStringLiteral("CompanyPhone"), QStringLiteral("CompanyFax"),
                              QStringLiteral("CompanyMan"), QStringLiteral("CompanyEmail"), QStringLiteral("CompanyAddress"),
                              QStringLiteral("CompanyURL"), QStringLiteral("ComPanyYB"), QStringLiteral("CompanyNote")};

// insert: the name inside an expression; span: the name as a whole [span] where it differs.
QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &caption, const QString &insert = QString(), const QString &hint = QString(),
                      const QString &span = QString())
{
    // Roles used by the rest of the dialog: UserRole holds the bare insert text, UserRole + 1 the
    // hint, UserRole + 2 the whole form.
    auto *item = new QTreeWidgetItem(parent, {caption});
    item->setData(0, Qt::UserRole, insert);
    item->setData(0, Qt::UserRole + 1, hint);
    // Without an explicit span the whole form is the insert text in brackets, so master field F
    // gives 主表."F" inside and [主表."F"] outside; group nodes have an empty insert text, which makes
    // insertItem ignore them.
    item->setData(0, Qt::UserRole + 2, span.isEmpty() ? QStringLiteral("[%1]").arg(insert) : span);
    return item;
}

} // namespace

TfrmReportExpr::TfrmReportExpr(const report::Schema &schema, const QString &text, QWidget *parent)
    : TfrmBase(parent), m_schema(schema)
{
    setObjectName(QStringLiteral("frmReportExpr"));
    setWindowTitle(QStringLiteral("表达式"));
    resize(760, 560);

    tvNames = new QTreeWidget(this);
    tvNames->setObjectName(QStringLiteral("tvNames"));
    tvNames->setHeaderHidden(true);
    auto *root = tvNames->invisibleRootItem();
    auto *master = node(root, QStringLiteral("主表"));
    for (const QString &f : schema.masterFields)
        node(master, f, QStringLiteral("主表.\"%1\"").arg(f), QStringLiteral("主表的当前记录"));
    auto *detail = node(root, QStringLiteral("从表"));
    // Inside a bracket a detail field goes in with angle brackets, as SUM needs, while on its own
    // it goes in as [从表."F"] without them, hence the explicit span.
    for (const QString &f : schema.detailFields)
        node(detail, f, QStringLiteral("<从表.\"%1\">").arg(f), QStringLiteral("从表的当前行"), QStringLiteral("[从表.\"%1\"]").arg(f));
    auto *vars = node(root, QStringLiteral("变量"));
    auto *user = node(vars, QStringLiteral(" 用户变量"));
    auto *company = node(vars, QStringLiteral(" 公司信息"));
    // A variable's insert text is its bare name, so outside a bracket it goes in as [name].
    for (const QString &v : schema.variables)
        node(kCompany.contains(v, Qt::CaseInsensitive) ? company : user, v, v,
             kCompany.contains(v, Qt::CaseInsensitive) ? QStringLiteral("公司信息，原样打印") : QString());
    auto *builtins = node(root, QStringLiteral("内置"));
    node(builtins, QStringLiteral("Date"), QStringLiteral("Date"), QStringLiteral("当前日期"));
    node(builtins, QStringLiteral("Time"), QStringLiteral("Time"), QStringLiteral("当前时间"));
    node(builtins, QStringLiteral("Page"), QStringLiteral("Page"), QStringLiteral("当前页号"));
    node(builtins, QStringLiteral("TotalPages"), QStringLiteral("TotalPages"), QStringLiteral("总页数"));
    node(builtins, QStringLiteral("Line"), QStringLiteral("Line"), QStringLiteral("数据区的行号"));
    node(builtins, QStringLiteral("Copy"), QStringLiteral("Copy"), QStringLiteral("一张纸上的第几联（1、2 …）"));
    auto *funcs = node(root, QStringLiteral("函数"));
    // Function entries insert templates whose arguments the user completes, such as SUM with an
    // empty field name between the quotes.
    node(funcs, QStringLiteral("IIF"), QStringLiteral("IIF(条件, 是, 否)"), QStringLiteral("IIF(条件, 是, 否)：条件成立取第二项，否则取第三项"));
    node(funcs, QStringLiteral("SUM"), QStringLiteral("SUM(<从表.\"\">)"), QStringLiteral("SUM(<从表.\"F\">)：页脚中为本页合计，其他区为全部合计"));
    node(funcs, QStringLiteral("SmallToBig"), QStringLiteral("SmallToBig()"), QStringLiteral("SmallToBig(金额)：人民币大写，如“壹万零伍元整”"));
    node(funcs, QStringLiteral("SmallToBig2"), QStringLiteral("SmallToBig2(, 1)"), QStringLiteral("SmallToBig2(金额, 空格数)：每位数字大写后加空格"));
    tvNames->expandAll();
    SetEnterAction(tvNames);

    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setPlainText(text);
    SetEnterAction(memText);
    lbHint = new QLabel(QStringLiteral("双击名称插入到光标处；方括号外的文字原样打印。"), this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setWordWrap(true);

    btnCheck = new QPushButton(QStringLiteral("检查"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *right = new QWidget(this);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    rightLay->addWidget(memText, 1);
    rightLay->addWidget(lbHint);
    auto *split = new QSplitter(this);
    split->addWidget(tvNames);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 460});
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCheck);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(split, 1);
    lay->addLayout(buttons);

    connect(tvNames, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { insertItem(item); });
    // item is null when the current item is cleared; an item without a hint leaves the label
    // showing its previous text.
    connect(tvNames, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && !item->data(0, Qt::UserRole + 1).toString().isEmpty())
            lbHint->setText(item->data(0, Qt::UserRole + 1).toString());
    });
    // On failure check has already shown the error, so the label changes only on success.
    connect(btnCheck, &QPushButton::clicked, this, [this] {
        if (check())
            lbHint->setText(QStringLiteral("表达式正确。"));
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmReportExpr::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmReportExpr::reject);
    memText->setFocus();
}

QString TfrmReportExpr::text() const
{
    return memText->toPlainText();
}

// The compiled result is discarded; only whether compile throws ExprError matters, and any other
// exception passes to the caller.
bool TfrmReportExpr::check()
{
    try {
        report::CompiledText::compile(text(), m_schema);
        return true;
    } catch (const report::ExprError &e) {
        ShowErrorMsg(QStringLiteral("错误信息：") + e.message());
        memText->setFocus();
        return false;
    }
}

void TfrmReportExpr::insertItem(QTreeWidgetItem *item)
{
    // A null item or a group node yields an empty insert text and nothing is inserted.
    const QString insert = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (insert.isEmpty())
        return;
    QTextCursor cursor = memText->textCursor();
    const QString before = text().left(cursor.position());
    // The cursor counts as inside a bracket when more '[' than ']' precede it: in "合计[SUM(" there
    // is one '[' and no ']', so the bare form goes in.
    const bool inside = before.count(QLatin1Char('[')) > before.count(QLatin1Char(']'));
    // insertText replaces any selected text; writing the cursor back leaves it just after the
    // inserted name.
    cursor.insertText(inside ? insert : item->data(0, Qt::UserRole + 2).toString());
    memText->setTextCursor(cursor);
    memText->setFocus();
}

// Overriding accept makes every accept path, not only the OK button, refuse text that does not
// compile; reject is unchanged.
void TfrmReportExpr::accept()
{
    if (check())
        TfrmBase::accept();
}
