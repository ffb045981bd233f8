#pragma once
#include "core/AppError.h"
#include "core/Money.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// The template expression language: literal text with [expression] spans. Inside a span:
//   主表."F"  <从表."F">  [主表."F"]      fields (names compared without regard to case)
//   SumRow RecordCount CompanyName …      variables
//   Date Time Page TotalPages Line Copy   built-ins (Copy: 1, 2 … down a sheet of copies)
//   IIF(c, a, b)  SUM(<从表."F">)  SmallToBig(x)  SmallToBig2(x, n)
//   + - * /   = <> < > <= >=   'text' (quote doubled inside)   12  3.45   ( )
// Names are resolved when the text is compiled: an unknown name is an error with line and column.

namespace report {

struct Value
{
    enum Type { Null, Decimal, Integer, Text, Date, DateTime, Bool };
    Type type = Null;
    Money money;
    qint64 integer = 0;
    QString text;
    QDateTime dateTime; // Date uses its date part
    bool boolean = false;
    QString fieldFormat; // a field's display format, kept while the value is the bare field

    static Value fromVariant(const QVariant &v, const QString &fieldFormat = QString());
    static Value ofText(const QString &t) { Value v; v.type = Text; v.text = t; return v; }
    static Value ofMoney(Money m) { Value v; v.type = Decimal; v.money = m; return v; }
    static Value ofInt(qint64 i) { Value v; v.type = Integer; v.integer = i; return v; }
    static Value ofBool(bool b) { Value v; v.type = Bool; v.boolean = b; return v; }
    static Value ofDate(const QDate &d) { Value v; v.type = Date; v.dateTime = QDateTime(d, QTime(0, 0)); return v; }

    bool isNumber() const { return type == Decimal || type == Integer; }
    Money asMoney() const; // numbers, and text that parses; otherwise raises
    bool asBool() const;
    // Shown with the given display format, else the field's, else plainly. Zero dates are empty.
    QString display(const QString &format = QString()) const;
};

// Formats a number or date with a display format: "0", "0.00", "#,##0.00", "yyyy-mm-dd hh:nn:ss".
QString formatValue(const Value &v, const QString &format);

class ExprError : public AppError
{
public:
    ExprError(const QString &message, int line, int column)
        : AppError(QStringLiteral("第%1行第%2列：%3").arg(line).arg(column).arg(message)), m_line(line), m_column(column) {}
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    int m_line, m_column;
};

// What names a template may use.
struct Schema
{
    QStringList masterFields;
    QStringList detailFields;
    QStringList variables;
};

// What the evaluation reads. Rows are the 从表's row indices.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual Value masterField(int col) const = 0;
    virtual Value detailField(int col) const = 0; // of the current detail row; Null when none
    virtual Value variable(int index) const = 0;
    virtual Value builtin(int which) const = 0;
    // SUM: the rows in scope, and making one of them current while the argument is evaluated.
    virtual QVector<int> sumRows() const = 0;
    virtual void setDetailRow(int row) const = 0;
    virtual int detailRow() const = 0;
};

enum Builtin { BiDate, BiTime, BiPage, BiTotalPages, BiLine, BiCopy };

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// One compiled text: literal pieces and expressions in their order.
class CompiledText
{
public:
    // Raises ExprError. lineOffset/columns count from 1 in the given text.
    static CompiledText compile(const QString &text, const Schema &schema);
    // Compiles the whole text as one expression (barcode data may be plain too: see compile).
    bool isEmpty() const { return m_parts.isEmpty(); }
    bool usesSum() const { return m_usesSum; }
    bool isLiteral() const;
    QString evaluate(const EvalContext &ctx, const QString &format) const;

    struct Part
    {
        QString literal;
        NodePtr expr;
    };

private:
    QVector<Part> m_parts;
    bool m_usesSum = false;
};

// Evaluates one expression (for tests and tools): the text without brackets.
Value evaluateExpression(const QString &expr, const Schema &schema, const EvalContext &ctx);

} // namespace report
