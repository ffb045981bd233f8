/*
 * Compiles report texts that mix literal text with bracketed expressions, and evaluates them. A
 * recursive-descent Parser lexes on demand from a character position and builds a tree of Nodes.
 * Field and variable names are resolved to indexes against a Schema at compile time. eval walks
 * the tree against an EvalContext, producing Values, a tagged union that formatValue and display
 * turn into text. Parse and evaluation errors surface as ExprError carrying a 1-based line and
 * column.
 */
#include "ReportExpr.h"
#include "core/CommonRoutines.h"
#include "db/Dataset.h" // the Money metatype
#include <QLocale>

namespace report {

// ---------------------------------------------------------------- values

Value Value::fromVariant(const QVariant &v, const QString &fieldFormat)
{
    // The field format is kept even on a null result, so the value stays tied to its field's
    // formatting.
    Value r;
    r.fieldFormat = fieldFormat;
    if (!v.isValid() || v.isNull())
        return r;
    // Money is recognised by exact metatype before the generic switch, so it is never read as
    // text.
    if (v.canConvert<Money>() && v.metaType() == QMetaType::fromType<Money>()) {
        r.type = Decimal;
        r.money = v.value<Money>();
        return r;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort:
        r.type = Integer;
        r.integer = v.toLongLong();
        break;
    case QMetaType::Double: case QMetaType::Float:
        r.type = Decimal;
        // Doubles are rounded to the nearest Money raw unit, value × Money::Scale.
        r.money = Money::fromRaw(qint64(std::llround(v.toDouble() * Money::Scale)));
        break;
    case QMetaType::Bool:
        r.type = Bool;
        r.boolean = v.toBool();
        break;
    case QMetaType::QDate:
        r.type = Date;
        // A date becomes midnight of that day, so dates and date-times share one dateTime member
        // for comparison.
        r.dateTime = QDateTime(v.toDate(), QTime(0, 0));
        break;
    case QMetaType::QDateTime:
        r.type = DateTime;
        r.dateTime = v.toDateTime();
        break;
    // Strings and any other type fall back to their toString text.
    default:
        r.type = Text;
        r.text = v.toString();
    }
    return r;
}

// Text that parses is a number, and blank text is zero. Dates and non-numeric text throw AppError
// quoting the displayed value; eval later adds the position.
Money Value::asMoney() const
{
    switch (type) {
    case Null: return Money();
    case Decimal: return money;
    case Integer: return Money::fromInt(integer);
    case Bool: return Money::fromInt(boolean ? 1 : 0);
    case Text:
        if (const auto m = Money::parse(text))
            return *m;
        if (text.trimmed().isEmpty())
            return Money();
        break;
    default: break;
    }
    throw AppError(QStringLiteral("“%1”不是数字").arg(display()));
}

// Any non-empty text is true, including "0". Dates are true when valid.
bool Value::asBool() const
{
    switch (type) {
    case Bool: return boolean;
    case Decimal: return !money.isZero();
    case Integer: return integer != 0;
    case Text: return !text.isEmpty();
    case Null: return false;
    default: return dateTime.isValid();
    }
}

namespace {

bool isZeroDate(const QDateTime &dt)
{
    // Invalid dates, and dates no later than the cut-off compared here, count as empty and display
    // as an empty string.
    return !dt.isValid() || dt.date() <= QDate(1899, 12, 30);
}

QString groupThousands(const QString &number)
{
    // Inserts commas every three digits left of the dot, moving leftwards and stopping before a
    // minus sign. For "-1234567.50": dot is 8, so commas go at 5 and then 2, giving
    // "-1,234,567.50".
    const int dot = number.indexOf(QLatin1Char('.'));
    const int start = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString s = number;
    for (int i = (dot < 0 ? s.size() : dot) - 3; i > start; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

QString plainMoney(Money m)
{
    // Strips trailing zeros and then a bare dot, e.g. a string "12.5000" becomes "12.5".
    QString s = m.toString();
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// Dates with the format letters of our templates: yyyy yy m mm d dd h hh n nn s ss.
QString formatDate(const QDateTime &dt, const QString &format)
{
    QString out;
    // An m run directly after an hour run means minutes, otherwise month. Literal separators keep
    // the flag, so "hh:mm" gives minutes while "yyyy-mm-dd" gives the month.
    bool afterHour = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        // Letters are grouped into runs case-insensitively. A y run of four or more gives the full
        // year; any shorter run gives two digits.
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == c)
            ++n;
        // Pads to two digits only for runs of two or more: day 5 is "5" under d and "05" under dd.
        auto two = [](int v, int n) { return n >= 2 ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')) : QString::number(v); };
        switch (c.unicode()) {
        case 'y': out += n >= 4 ? QString::number(dt.date().year()) : two(dt.date().year() % 100, 2); break;
        case 'm': out += afterHour ? two(dt.time().minute(), n) : two(dt.date().month(), n); afterHour = false; break;
        case 'd': out += two(dt.date().day(), n); break;
        case 'h': out += two(dt.time().hour(), n); afterHour = true; break;
        case 'n': out += two(dt.time().minute(), n); afterHour = false; break;
        case 's': out += two(dt.time().second(), n); break;
        // Any other character run is copied unchanged.
        default: out += format.mid(i, n);
        }
        i += n;
    }
    return out;
}

bool isNumberFormat(const QString &f)
{
    return f.contains(QLatin1Char('0')) || f.contains(QLatin1Char('#'));
}

} // namespace

QString formatValue(const Value &v, const QString &format)
{
    if (format.isEmpty())
        return v.display();
    if (v.isNumber() && isNumberFormat(format)) {
        // Decimals are the 0 and # characters right after the first dot, capped at 4. Any comma
        // switches on grouping. For example, "#,##0.00" with 1234.5 gives "1234.50", then
        // "1,234.50".
        const int dot = format.indexOf(QLatin1Char('.'));
        int decimals = 0;
        if (dot >= 0)
            for (int i = dot + 1; i < format.size() && (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#')); ++i)
                ++decimals;
        const QString s = v.asMoney().format(std::min(decimals, 4));
        return format.contains(QLatin1Char(',')) ? groupThousands(s) : s;
    }
    // A date under a non-number format is formatted; an empty date gives an empty string.
    if ((v.type == Value::Date || v.type == Value::DateTime) && !isNumberFormat(format))
        return isZeroDate(v.dateTime) ? QString() : formatDate(v.dateTime, format);
    // Mismatches such as text with a number format fall back to display(), which may still apply
    // the value's own field format.
    return v.display();
}

QString Value::display(const QString &format) const
{
    // Precedence is the explicit format, then the field format, then the type's default. The copy
    // clears fieldFormat so formatValue's fallback to display() cannot come back here.
    if (!format.isEmpty())
        return formatValue(*this, format);
    if (!fieldFormat.isEmpty()) {
        Value plain = *this;
        plain.fieldFormat.clear();
        return formatValue(plain, fieldFormat);
    }
    switch (type) {
    case Null: return QString();
    case Decimal: return plainMoney(money);
    case Integer: return QString::number(integer);
    case Text: return text;
    case Bool: return boolean ? QStringLiteral("是") : QStringLiteral("否");
    case Date: return isZeroDate(dateTime) ? QString() : dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
    case DateTime: return isZeroDate(dateTime) ? QString() : dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return QString();
}

// ---------------------------------------------------------------- syntax tree

struct Node
{
    // The meaning of index depends on kind, and args holds the operands; line and column locate
    // runtime errors.
    enum Kind { Const, Master, Detail, Var, Builtin, Neg, Binary, Iif, Sum, SmallToBig, SmallToBig2 };
    Kind kind = Const;
    Value value;
    int index = 0;     // field column, variable index, builtin, or binary operator
    QVector<NodePtr> args;
    int line = 1, column = 1;
};

// The order matters: eval treats every code below OpEq as arithmetic.
enum Op { OpAdd, OpSub, OpMul, OpDiv, OpEq, OpNe, OpLt, OpGt, OpLe, OpGe };

namespace {

// Case-insensitive, returning the first match, or -1.
int indexOfName(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

struct Token
{
    enum Type { End, Number, String, Name, Ident, Punct };
    Type type = End;
    QString text;
    int pos = 0;
};

class Parser
{
public:
    // Keeps references to text and schema, so both must outlive the parser; each caller here uses
    // it within a single call.
    Parser(const QString &text, const Schema &schema) : m_s(text), m_schema(schema) {}

    // Literal characters accumulate until a '['. The expression is then parsed from the next
    // character and must end in ']'. For example, "No. [主表.BILLCODE]" gives the literal "No. " and
    // one expression part. There is no escape for a literal '['; a stray ']' stays literal.
    void compileText(bool &usesSum, QVector<CompiledText::Part> &parts)
    {
        QString literal;
        int i = 0;
        while (i < m_s.size()) {
            if (m_s[i] != QLatin1Char('[')) {
                literal += m_s[i++];
                continue;
            }
            if (!literal.isEmpty())
                parts.push_back({literal, nullptr});
            literal.clear();
            m_pos = i + 1;
            NodePtr e = expression();
            const Token t = next();
            if (t.type != Token::Punct || t.text != QLatin1String("]"))
                fail(t.type == Token::End ? QStringLiteral("缺少“]”") : unexpected(t), t.pos);
            parts.push_back({QString(), e});
            // Resumes scanning just after the closing ']'.
            i = m_pos;
        }
        if (!literal.isEmpty())
            parts.push_back({literal, nullptr});
        usesSum = m_usesSum;
    }

    // The whole string must be a single expression; any trailing token is an error.
    NodePtr whole()
    {
        NodePtr e = expression();
        const Token t = next();
        if (t.type != Token::End)
            fail(unexpected(t), t.pos);
        return e;
    }

    // Set by call() whenever a SUM is parsed, and copied out by compileText.
    bool m_usesSum = false;

private:
    const QString &m_s;
    const Schema &m_schema;
    int m_pos = 0;

    // Converts a character offset into a 1-based line and column before throwing.
    [[noreturn]] void fail(const QString &message, int pos) const
    {
        int line = 1, lineStart = 0;
        for (int i = 0; i < pos && i < m_s.size(); ++i)
            if (m_s[i] == QLatin1Char('\n')) {
                ++line;
                lineStart = i + 1;
            }
        throw ExprError(message, line, pos - lineStart + 1);
    }

    static QString unexpected(const Token &t)
    {
        return t.type == Token::End ? QStringLiteral("表达式不完整") : QStringLiteral("此处不应有“%1”").arg(t.text);
    }

    // Lexes from the position it is given, not m_pos, so peek and accept can look ahead without
    // consuming input.
    Token lex(int &p) const
    {
        while (p < m_s.size() && m_s[p].isSpace())
            ++p;
        Token t;
        t.pos = p;
        if (p >= m_s.size())
            return t;
        const QChar c = m_s[p];
        // Digits and dots with no sign, since minus is a unary operator. A malformed run like
        // "1.2.3" is lexed here and rejected by primary.
        if (c.isDigit()) {
            int e = p;
            while (e < m_s.size() && (m_s[e].isDigit() || m_s[e] == QLatin1Char('.')))
                ++e;
            t.type = Token::Number;
            t.text = m_s.mid(p, e - p);
            p = e;
            return t;
        }
        // A doubled quote inside escapes the quote, so 'it''s' reads it's. Single quotes give a
        // String constant; double quotes give a Name, usable as a field name after a source.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            int e = p + 1;
            for (;; ++e) {
                if (e >= m_s.size())
                    fail(QStringLiteral("引号没有结束"), p);
                if (m_s[e] == c) {
                    if (e + 1 < m_s.size() && m_s[e + 1] == c) {
                        v += c;
                        ++e;
                        continue;
                    }
                    break;
                }
                v += m_s[e];
            }
            t.type = c == QLatin1Char('\'') ? Token::String : Token::Name;
            t.text = v;
            p = e + 1;
            return t;
        }
        // isLetter accepts CJK characters, so 主表 lexes as one identifier.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int e = p;
            while (e < m_s.size() && (m_s[e].isLetterOrNumber() || m_s[e] == QLatin1Char('_')))
                ++e;
            t.type = Token::Ident;
            t.text = m_s.mid(p, e - p);
            p = e;
            return t;
        }
        t.type = Token::Punct;
        const QString two = m_s.mid(p, 2);
        // Two-character operators are tried first, so "<=" is not split into "<" and "=".
        if (two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("<>")) {
            t.text = two;
            p += 2;
            return t;
        }
        if (QStringLiteral("()[],.<>=+-*/").contains(c)) {
            t.text = c;
            ++p;
            return t;
        }
        // fail throws, so no token is returned here.
        fail(QStringLiteral("此处不应有“%1”").arg(c), p);
    }

    Token peek() const
    {
        int p = m_pos;
        return lex(p);
    }
    Token next() { return lex(m_pos); }
    bool accept(const char *punct)
    {
        int p = m_pos;
        const Token t = lex(p);
        if (t.type == Token::Punct && t.text == QLatin1String(punct)) {
            m_pos = p;
            return true;
        }
        return false;
    }
    void expect(const char *punct)
    {
        const Token t = peek();
        if (!accept(punct))
            fail(t.type == Token::End ? QStringLiteral("缺少“%1”").arg(QLatin1String(punct)) : unexpected(t), t.pos);
    }

    std::shared_ptr<Node> make(Node::Kind kind, int pos) const
    {
        auto n = std::make_shared<Node>();
        n->kind = kind;
        int line = 1, lineStart = 0;
        for (int i = 0; i < pos && i < m_s.size(); ++i)
            if (m_s[i] == QLatin1Char('\n')) {
                ++line;
                lineStart = i + 1;
            }
        n->line = line;
        n->column = pos - lineStart + 1;
        return n;
    }

    // Allows at most one comparison, so "a = b = c" leaves "= c" as an unexpected token.
    NodePtr expression()
    {
        NodePtr left = additive();
        static const char *const ops[] = {"=", "<>", "<=", ">=", "<", ">"};
        static const Op codes[] = {OpEq, OpNe, OpLe, OpGe, OpLt, OpGt};
        const Token t = peek();
        for (int i = 0; i < 6; ++i)
            if (accept(ops[i])) {
                auto n = make(Node::Binary, t.pos);
                n->index = codes[i];
                n->args = {left, additive()};
                return n;
            }
        return left;
    }

    NodePtr additive()
    {
        // Left-associative, so "10 - 3 - 2" is (10 - 3) - 2 = 5.
        NodePtr left = term();
        for (;;) {
            const Token t = peek();
            const bool add = accept("+");
            if (!add && !accept("-"))
                return left;
            auto n = make(Node::Binary, t.pos);
            n->index = add ? OpAdd : OpSub;
            n->args = {left, term()};
            left = n;
        }
    }

    NodePtr term()
    {
        NodePtr left = unary();
        for (;;) {
            const Token t = peek();
            const bool mul = accept("*");
            if (!mul && !accept("/"))
                return left;
            auto n = make(Node::Binary, t.pos);
            n->index = mul ? OpMul : OpDiv;
            n->args = {left, unary()};
            left = n;
        }
    }

    // Unary minus binds tighter than * and /, and may repeat, e.g. "--1".
    NodePtr unary()
    {
        const Token t = peek();
        if (accept("-")) {
            auto n = make(Node::Neg, t.pos);
            n->args = {unary()};
            return n;
        }
        return primary();
    }

    // The source must be 主表 or 从表. The field is a bare or double-quoted name, resolved to a column
    // index now, so an unknown field fails at compile time.
    NodePtr field(const Token &source)
    {
        const bool master = source.text.compare(QStringLiteral("主表"), Qt::CaseInsensitive) == 0;
        const bool detail = source.text.compare(QStringLiteral("从表"), Qt::CaseInsensitive) == 0;
        if (!master && !detail)
            fail(QStringLiteral("未知的数据源“%1”").arg(source.text), source.pos);
        expect(".");
        const Token name = next();
        if (name.type != Token::Name && name.type != Token::Ident)
            fail(unexpected(name), name.pos);
        const QStringList &fields = master ? m_schema.masterFields : m_schema.detailFields;
        const int col = indexOfName(fields, name.text);
        if (col < 0)
            fail(QStringLiteral("未知的名称“%1.\"%2\"”").arg(source.text, name.text), name.pos);
        auto n = make(master ? Node::Master : Node::Detail, source.pos);
        n->index = col;
        return n;
    }

    NodePtr primary()
    {
        const Token t = next();
        switch (t.type) {
        case Token::End:
            fail(unexpected(t), t.pos);
        case Token::Number: {
            auto n = make(Node::Const, t.pos);
            bool ok = false;
            const qint64 i = t.text.toLongLong(&ok);
            if (ok) {
                n->value = Value::ofInt(i);
            } else if (const auto m = Money::parse(t.text)) {
                n->value = Value::ofMoney(*m);
            } else {
                fail(QStringLiteral("“%1”不是数字").arg(t.text), t.pos);
            }
            return n;
        }
        case Token::String:
        case Token::Name: {
            auto n = make(Node::Const, t.pos);
            n->value = Value::ofText(t.text);
            return n;
        }
        case Token::Punct:
            if (t.text == QLatin1String("(")) {
                NodePtr e = expression();
                expect(")");
                return e;
            }
            // A field reference may also be wrapped as <主表.X> or [主表.X], closed by the matching
            // bracket.
            if (t.text == QLatin1String("<") || t.text == QLatin1String("[")) {
                const Token source = next();
                if (source.type != Token::Ident)
                    fail(unexpected(source), source.pos);
                NodePtr f = field(source);
                expect(t.text == QLatin1String("<") ? ">" : "]");
                return f;
            }
            fail(unexpected(t), t.pos);
        case Token::Ident:
            break;
        }
        // An identifier followed by '.' is a data source and one followed by '(' is a function.
        // Otherwise builtins are tried before variables, so a variable named like a builtin cannot
        // be reached.
        if (peek().type == Token::Punct && peek().text == QLatin1String("."))
            return field(t);
        if (accept("("))
            return call(t);
        static const char *const builtins[] = {"Date", "Time", "Page", "TotalPages", "Line", "Copy"};
        // The builtin's index is its position in this list, passed to ctx.builtin.
        for (int i = 0; i < 6; ++i)
            if (t.text.compare(QLatin1String(builtins[i]), Qt::CaseInsensitive) == 0) {
                auto n = make(Node::Builtin, t.pos);
                n->index = i;
                return n;
            }
        const int var = indexOfName(m_schema.variables, t.text);
        if (var < 0)
            fail(QStringLiteral("未知的名称“%1”").arg(t.text), t.pos);
        auto n = make(Node::Var, t.pos);
        n->index = var;
        return n;
    }

    NodePtr call(const Token &name)
    {
        struct Fn { const char *name; Node::Kind kind; int args; };
        // Each entry gives the name, node kind and exact argument count; names match
        // case-insensitively.
        static const Fn fns[] = {{"IIF", Node::Iif, 3}, {"SUM", Node::Sum, 1},
                                 {"SmallToBig", Node::SmallToBig, 1}, {"SmallToBig2", Node::SmallToBig2, 2}};
        const Fn *fn = nullptr;
        for (const Fn &f : fns)
            if (name.text.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                fn = &f;
        if (!fn)
            fail(QStringLiteral("未知的函数“%1”").arg(name.text), name.pos);
        auto n = make(fn->kind, name.pos);
        // An empty argument list parses but then fails the count check unless the function takes
        // none.
        if (!accept(")")) {
            do
                n->args << expression();
            while (accept(","));
            expect(")");
        }
        // For example, IIF(a, b) fails here because IIF needs three arguments.
        if (n->args.size() != fn->args)
            fail(QStringLiteral("函数 %1 需要 %2 个参数").arg(QLatin1String(fn->name)).arg(fn->args), name.pos);
        if (fn->kind == Node::Sum)
            m_usesSum = true;
        return n;
    }
};

// ---------------------------------------------------------------- evaluation

Value eval(const Node &n, const EvalContext &ctx);

// + with any text operand concatenates the displays, so 'No.' + 5 is "No.5". Two integers stay
// integer except under division. Everything else goes through Money, so 7 / 2 gives 3.5, and
// non-numeric text throws from asMoney.
Value arithmetic(const Node &n, const Value &a, const Value &b)
{
    const Op op = Op(n.index);
    if (op == OpAdd && (a.type == Value::Text || b.type == Value::Text))
        return Value::ofText(a.display() + b.display());
    if (a.type == Value::Integer && b.type == Value::Integer && op != OpDiv) {
        const qint64 x = a.integer, y = b.integer;
        return Value::ofInt(op == OpAdd ? x + y : op == OpSub ? x - y : x * y);
    }
    const Money x = a.asMoney(), y = b.asMoney();
    switch (op) {
    case OpAdd: return Value::ofMoney(x + y);
    case OpSub: return Value::ofMoney(x - y);
    case OpMul: return Value::ofMoney(x * y);
    default:
        // Division by zero reports this operator node's position.
        if (y.isZero())
            throw ExprError(QStringLiteral("除数为零"), n.line, n.column);
        return Value::ofMoney(x / y);
    }
}

// Numbers compare numerically. Dates compare only with the same type, so a Date against a DateTime
// falls to comparing the displayed strings, as any other mix does.
int compare(const Value &a, const Value &b)
{
    if (a.isNumber() && b.isNumber())
        return a.asMoney() < b.asMoney() ? -1 : a.asMoney() > b.asMoney() ? 1 : 0;
    if ((a.type == Value::Date || a.type == Value::DateTime) && a.type == b.type)
        return a.dateTime < b.dateTime ? -1 : a.dateTime > b.dateTime ? 1 : 0;
    if (a.type == Value::Bool && b.type == Value::Bool)
        return int(a.boolean) - int(b.boolean);
    return QString::compare(a.display(), b.display());
}

Value eval(const Node &n, const EvalContext &ctx)
{
    // Other exceptions, such as AppError from asMoney, are rewrapped with this node's line and
    // column. An ExprError passes through unchanged, so the innermost position is kept.
    try {
        switch (n.kind) {
        case Node::Const: return n.value;
        case Node::Master: return ctx.masterField(n.index);
        case Node::Detail: return ctx.detailField(n.index);
        case Node::Var: return ctx.variable(n.index);
        case Node::Builtin: return ctx.builtin(n.index);
        case Node::Neg: {
            const Value v = eval(*n.args[0], ctx);
            // Negation keeps integers integral; anything else goes through Money.
            return v.type == Value::Integer ? Value::ofInt(-v.integer) : Value::ofMoney(-v.asMoney());
        }
        case Node::Binary: {
            const Value a = eval(*n.args[0], ctx), b = eval(*n.args[1], ctx);
            if (n.index < OpEq)
                return arithmetic(n, a, b);
            const int c = compare(a, b);
            switch (Op(n.index)) {
            case OpEq: return Value::ofBool(c == 0);
            case OpNe: return Value::ofBool(c != 0);
            case OpLt: return Value::ofBool(c < 0);
            case OpGt: return Value::ofBool(c > 0);
            case OpLe: return Value::ofBool(c <= 0);
            default: return Value::ofBool(c >= 0);
            }
        }
        // Only the chosen branch is evaluated, so the other branch cannot raise an error.
        case Node::Iif: return eval(*n.args[eval(*n.args[0], ctx).asBool() ? 1 : 2], ctx);
        case Node::Sum: {
            // The argument is evaluated once per row in sumRows, with the detail row moved to each
            // in turn and restored afterwards. The last row's field format is kept so the total
            // displays like the field. With no rows, the total is zero with no format.
            const int saved = ctx.detailRow();
            Money total;
            QString format;
            for (int row : ctx.sumRows()) {
                ctx.setDetailRow(row);
                const Value v = eval(*n.args[0], ctx);
                format = v.fieldFormat;
                total += v.asMoney();
            }
            ctx.setDetailRow(saved);
            Value r = Value::ofMoney(total);
            r.fieldFormat = format;
            return r;
        }
        case Node::SmallToBig: return Value::ofText(MoneyToChinese(eval(*n.args[0], ctx).asMoney()));
        case Node::SmallToBig2: {
            const Money blanks = eval(*n.args[1], ctx).asMoney();
            // The second argument becomes an int by dividing its raw value by Money::Scale,
            // dropping any fraction.
            return Value::ofText(DigitsToChinese(eval(*n.args[0], ctx).asMoney(), int(blanks.raw() / Money::Scale)));
        }
        }
    } catch (const ExprError &) {
        throw;
    } catch (const std::exception &e) {
        throw ExprError(ErrorText(e), n.line, n.column);
    }
    // Reached only if the kind matches no case.
    return Value();
}

} // namespace

// Parsing errors propagate as ExprError, so no partly compiled text is returned.
CompiledText CompiledText::compile(const QString &text, const Schema &schema)
{
    CompiledText c;
    Parser p(text, schema);
    p.compileText(c.m_usesSum, c.m_parts);
    return c;
}

// Empty text, with no parts, also counts as literal.
bool CompiledText::isLiteral() const
{
    for (const Part &p : m_parts)
        if (p.expr)
            return false;
    return true;
}

// format applies to every expression part; literal parts are copied unchanged.
QString CompiledText::evaluate(const EvalContext &ctx, const QString &format) const
{
    QString out;
    for (const Part &p : m_parts)
        out += p.expr ? eval(*p.expr, ctx).display(format) : p.literal;
    return out;
}

// Parses the expression afresh on every call and keeps nothing for reuse.
Value evaluateExpression(const QString &expr, const Schema &schema, const EvalContext &ctx)
{
    Parser p(expr, schema);
    return eval(*p.whole(), ctx);
}

} // namespace report
