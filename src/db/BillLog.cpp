/*
 * Keeps a change history of delivery bills (BUSBILL, with lines in BUSBILL_2) and receipt bills
 * (SKFKBILL) inside the database, and turns it back into readable text. Install creates the
 * BILLLOG table, then CreateTriggers builds two procedures and triggers from the tables' current
 * columns; they write one row per bill and transaction, merging later writes of the same bill.
 * Identify puts operator and station into session context, which the procedure reads, and Printed
 * adds print entries. Entries rebuilds each entry's line changes by comparing its stored "before"
 * lines with the next stored snapshot or the bill's current lines.
 */
#include "BillLog.h"
#include "DbConnection.h"
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <algorithm>

namespace BillLog {
namespace {
// Field and row separators of the stored texts (unit and record separators: never typed).
const QChar U(0x1f), R(0x1e);

// The actions the triggers write and the dialog treats apart.
const QString kNew = QStringLiteral("新建"), kEdit = QStringLiteral("修改"), kDelete = QStringLiteral("删除");

// The columns of a line as the snapshots hold them, in this order (new columns go at the end).
const char *const kLineColumns[] = {"SH", "SPCODE", "SPNAME", "SPKG", "SPDW", "SPSN", "SPPINPAI", "SPCOLOR", "SPQTY",
                                    "SPPRICE", "JK", "JKPRICE", "SPMONEY", "SPNOTE", "SPINPRICE", "SPINMONEY",
                                    "FIELD1", "FIELD2", "FIELD3", "FIELD4", "FIELD5"};

// Columns an edit does not report: the bookkeeping of every write, and the approval (its own action).
const QSet<QString> kQuiet = {QStringLiteral("CHANGENO"), QStringLiteral("LASTDATE"), QStringLiteral("INPUTDATE"),
                              QStringLiteral("OPERMAN"), QStringLiteral("ISPRINT"), QStringLiteral("ISSH"),
                              QStringLiteral("SHMAN"), QStringLiteral("ISOVER")};

// The kind code stored in BILLKIND; "XS" is also the kind the line procedure and the empty LINES
// of a new bill use.
QString code(Kind k) { return k == Kind::Delivery ? QStringLiteral("XS") : QStringLiteral("SK"); }
QString table(Kind k) { return k == Kind::Delivery ? QStringLiteral("BUSBILL") : QStringLiteral("SKFKBILL"); }

// Gives every value as text with NULL as an empty string, e.g. COALESCE(CAST(NEW.CUSNAME AS
// VARCHAR(1000)), ''); a NULL and an empty value look the same in the log.
QString text(const QString &col, const QString &row) { return QStringLiteral("COALESCE(CAST(%1.%2 AS VARCHAR(1000)), '')").arg(row, col); }

QStringList columns(DbConnection &conn, const QString &t)
{
    // The table's columns in their defined order, trimmed of the padding the system table stores;
    // an unknown table gives an empty list.
    DbQuery q = conn.exec(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t "
                                         "ORDER BY RDB$FIELD_POSITION"),
                          {{QStringLiteral("t"), t}});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The header trigger: every column of a new or deleted bill ("COL<U>value<R>"), the changed ones
// of an edit ("COL<U>old<U>new<R>"); an update that changes nothing reported writes no entry.
// The text grows in a string and becomes a blob once: every blob made inside a transaction stays
// until it ends, which a write of many bills in one transaction would feel.
QString headerTrigger(DbConnection &conn, Kind kind)
{
    // The columns are read now, so a column added later reaches the log only when the triggers are
    // built again.
    const QString t = table(kind);
    // Appends the piece P to V, first moving V into the blob D when both together would pass V's
    // 8000 characters: V at 7950 and P at 100 send V into D, and V becomes P.
    const QString add = QStringLiteral("IF (CHAR_LENGTH(V) + CHAR_LENGTH(P) > 8000) THEN BEGIN D = COALESCE(D, '') || V; V = ''; END "
                                       "V = V || P;");
    QString snapNew, snapOld, diff;
    for (const QString &c : columns(conn, t)) {
        // The change counter is left out of both snapshots and differences.
        if (c == QLatin1String("CHANGENO"))
            continue;
        // A snapshot item for each non-NULL column of the new row (insert) and of the old row
        // (delete).
        for (const QString &row : {QStringLiteral("NEW"), QStringLiteral("OLD")})
            (row == QLatin1String("NEW") ? snapNew : snapOld) +=
                QStringLiteral("        IF (%1.%2 IS NOT NULL) THEN BEGIN P = '%2' || U || %3 || R; %4 END\n").arg(row, c, text(c, row), add);
        // Quiet columns still appear in snapshots but never count as a change in N.
        if (!kQuiet.contains(c))
            diff += QStringLiteral("        IF (NEW.%1 IS DISTINCT FROM OLD.%1) THEN BEGIN P = '%1' || U || %2 || U || %3 || R; N = N + 1; %4 END\n")
                        .arg(c, text(c, QStringLiteral("OLD")), text(c, QStringLiteral("NEW")), add);
    }
    // A deleted delivery bill's entry also gets the bill's lines; receipts have none.
    const QString lines = kind == Kind::Delivery ? QStringLiteral("    IF (DELETING) THEN EXECUTE PROCEDURE BILLLOG_LINES(C);\n") : QString();
    // Insert and delete set N to 1 so the snapshot is moved into D. An update that changes ISSH is
    // logged as approval or withdrawal, together with any reported differences; an update without
    // it and with N 0 exits before writing. D stays NULL when nothing was reported.
    return QStringLiteral("CREATE OR ALTER TRIGGER %1_LOG FOR %1 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 20 AS\n"
                          "DECLARE D BLOB SUB_TYPE TEXT;\n"
                          "DECLARE V VARCHAR(8000) = '';\n"
                          "DECLARE P VARCHAR(2100);\n"
                          "DECLARE N INTEGER = 0;\n"
                          "DECLARE A VARCHAR(10);\n"
                          "DECLARE C VARCHAR(50);\n"
                          "DECLARE ID INTEGER;\n"
                          "DECLARE U VARCHAR(1);\n"
                          "DECLARE R VARCHAR(1);\n"
                          "BEGIN\n"
                          "    U = ASCII_CHAR(31);\n"
                          "    R = ASCII_CHAR(30);\n"
                          "    IF (INSERTING) THEN BEGIN\n"
                          "        A = '新建'; C = NEW.BILLCODE; N = 1;\n%2"
                          "    END ELSE IF (DELETING) THEN BEGIN\n"
                          "        A = '删除'; C = OLD.BILLCODE; N = 1;\n%3"
                          "    END ELSE BEGIN\n"
                          "        C = NEW.BILLCODE;\n%4"
                          "        IF (OLD.ISSH IS DISTINCT FROM NEW.ISSH) THEN\n"
                          "            A = IIF(NEW.ISSH, '审核', '弃审');\n"
                          "        ELSE IF (N = 0) THEN\n"
                          "            EXIT;\n"
                          "        ELSE\n"
                          "            A = '修改';\n"
                          "    END\n"
                          "    IF (N > 0) THEN\n"
                          "        D = COALESCE(D, '') || V;\n"
                          "    EXECUTE PROCEDURE BILLLOG_WRITE('%5', C, A, D) RETURNING_VALUES ID;\n%6"
                          "END")
        .arg(t, snapNew, snapOld, diff, code(kind), lines);
}

// One SQL expression that joins a line's columns, in kLineColumns order, with the unit separator.
QString lineSnapshot()
{
    QStringList parts;
    for (const char *c : kLineColumns)
        parts << text(QLatin1String(c), QStringLiteral("L"));
    return parts.join(QStringLiteral(" || ASCII_CHAR(31) || "));
}

// One BILLLOG row as read by Entries.
struct Row
{
    qint64 id;
    QDateTime time;
    QString oper, station, action, fields;
    QVariant lines; // null: the lines were not touched
};

// Booleans show as 是/否 and empty as （空）. Amount and quantity columns lose trailing zeros only when
// they have a point: "12.5000" gives "12.5", "3.000" gives "3", and "100" stays.
QString plain(const QString &column, const QString &value)
{
    static const QSet<QString> decimals = {QStringLiteral("BILLMONEY"), QStringLiteral("BILLQTY"), QStringLiteral("YHMONEY"),
                                           QStringLiteral("YSMONEY"),   QStringLiteral("WLMONEY"), QStringLiteral("GETEDMONEY"),
                                           QStringLiteral("SPQTY"),     QStringLiteral("SPPRICE"), QStringLiteral("JK"),
                                           QStringLiteral("JKPRICE"),   QStringLiteral("SPMONEY"), QStringLiteral("SPINPRICE"),
                                           QStringLiteral("SPINMONEY")};
    if (value.isEmpty())
        return QStringLiteral("（空）");
    if (value == QLatin1String("TRUE"))
        return QStringLiteral("是");
    if (value == QLatin1String("FALSE"))
        return QStringLiteral("否");
    if (decimals.contains(column) && value.contains(QLatin1Char('.'))) {
        QString v = value;
        while (v.endsWith(QLatin1Char('0')))
            v.chop(1);
        if (v.endsWith(QLatin1Char('.')))
            v.chop(1);
        return v;
    }
    return value;
}

// BILLMONEY's caption depends on the bill kind; FIELDn and SKFIELDn become 自定义项n; any other
// unknown column shows its own name.
QString caption(Kind kind, const QString &c)
{
    static const QHash<QString, QString> common = {
        {QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},   {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
        {QStringLiteral("BILLTYPE"), QStringLiteral("单据类型")},   {QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
        {QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},    {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
        {QStringLiteral("CUSADDR"), QStringLiteral("联系地址")},    {QStringLiteral("CUSPHONE"), QStringLiteral("联系电话")},
        {QStringLiteral("CUSMAN"), QStringLiteral("联系人")},       {QStringLiteral("DBILLCODE"), QStringLiteral("订单号")},
        {QStringLiteral("FPCODE"), QStringLiteral("发票编码")},     {QStringLiteral("MYBILLCODE"), QStringLiteral("自定义单号")},
        {QStringLiteral("MONEYTYPE"), QStringLiteral("结算方式")},  {QStringLiteral("SHTYPE"), QStringLiteral("送货方式")},
        {QStringLiteral("CARNO"), QStringLiteral("送货车号")},      {QStringLiteral("BILLQTY"), QStringLiteral("单据数量")},
        {QStringLiteral("YHMONEY"), QStringLiteral("优惠金额")},    {QStringLiteral("YSMONEY"), QStringLiteral("应收金额")},
        {QStringLiteral("WLMONEY"), QStringLiteral("运输费用")},    {QStringLiteral("GETEDMONEY"), QStringLiteral("已收金额")},
        {QStringLiteral("BILLNOTE"), QStringLiteral("摘要说明")},   {QStringLiteral("ISSH"), QStringLiteral("审核状态")},
        {QStringLiteral("SHMAN"), QStringLiteral("审核人")},        {QStringLiteral("ISPRINT"), QStringLiteral("打印状态")},
        {QStringLiteral("ISOVER"), QStringLiteral("结算状态")},     {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},  {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
        {QStringLiteral("SKMAN"), QStringLiteral("经手人")},        {QStringLiteral("UNITCODE"), QStringLiteral("客户编码")},
        {QStringLiteral("UNITNAME"), QStringLiteral("客户名称")},   {QStringLiteral("BUSBILLCODE"), QStringLiteral("送货单号")},
        {QStringLiteral("SPCODE"), QStringLiteral("商品编码")},     {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
        {QStringLiteral("SPKG"), QStringLiteral("规格型号")},       {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
        {QStringLiteral("SPSN"), QStringLiteral("条形码")},         {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
        {QStringLiteral("SPCOLOR"), QStringLiteral("颜色")},        {QStringLiteral("SPQTY"), QStringLiteral("数量")},
        {QStringLiteral("SPPRICE"), QStringLiteral("单价")},        {QStringLiteral("JK"), QStringLiteral("折扣")},
        {QStringLiteral("JKPRICE"), QStringLiteral("折后价")},      {QStringLiteral("SPMONEY"), QStringLiteral("金额")},
        {QStringLiteral("SPNOTE"), QStringLiteral("备注说明")},     {QStringLiteral("SPINPRICE"), QStringLiteral("进价")},
        {QStringLiteral("SPINMONEY"), QStringLiteral("成本金额")},  {QStringLiteral("SH"), QStringLiteral("行号")}};
    if (c == QLatin1String("BILLMONEY"))
        return kind == Kind::Delivery ? QStringLiteral("单据金额") : QStringLiteral("本次收款");
    if (const auto it = common.find(c); it != common.end())
        return *it;
    static const QRegularExpression field(QStringLiteral("^(?:SK)?FIELD(\\d)$"));
    if (const auto m = field.match(c); m.hasMatch())
        return QStringLiteral("自定义项%1").arg(m.captured(1));
    return c;
}

// "客户名称：甲 → 乙" for edits, "客户名称：甲" for a whole bill (its empty fields and its number
// left out: the record is the number's). `whole` gets the values of a whole bill by column.
QStringList fieldLines(Kind kind, const QString &stored, QHash<QString, QString> *whole = nullptr)
{
    QStringList out;
    // SkipEmptyParts drops the empty piece after the last record separator.
    for (const QString &item : stored.split(R, Qt::SkipEmptyParts)) {
        const QStringList p = item.split(U);
        // Three parts are an edit's old and new values, two a whole-bill value; items of any other
        // size are ignored.
        if (p.size() == 3) {
            out << QStringLiteral("%1：%2 → %3").arg(caption(kind, p[0]), plain(p[0], p[1]), plain(p[0], p[2]));
        } else if (p.size() == 2 && !p[1].isEmpty() && p[0] != QLatin1String("BILLCODE")) {
            out << QStringLiteral("%1：%2").arg(caption(kind, p[0]), plain(p[0], p[1]));
            // The formatted line is kept by column, so Entries can pick customer and amount for
            // the summary.
            if (whole)
                whole->insert(p[0], out.last());
        }
    }
    return out;
}

using Line = QStringList; // values in kLineColumns order

QVector<Line> parseLines(const QString &stored)
{
    QVector<Line> out;
    for (const QString &item : stored.split(R, Qt::SkipEmptyParts)) {
        // Padding lets older snapshots with fewer columns be read by index.
        Line l = item.split(U);
        while (l.size() < int(std::size(kLineColumns)))
            l << QString();
        out << l;
    }
    // Sorted by line number, numerically; a non-numeric number counts as 0, and equal numbers keep
    // their stored order.
    std::stable_sort(out.begin(), out.end(), [](const Line &a, const Line &b) { return a[0].toInt() < b[0].toInt(); });
    return out;
}

QString lineName(const Line &l)
{
    // The goods name, or the goods code when the name is empty.
    const QString name = l[2].isEmpty() ? l[1] : l[2];
    return QStringLiteral("第%1行 %2").arg(l[0], name);
}

// A line in full: its number, goods and every non-empty value.
QString lineWhole(const Line &l)
{
    // Starts after number, code and name, which lineName and the parentheses already show.
    QStringList v;
    for (int i = 3; i < l.size(); ++i)
        if (!l[i].isEmpty())
            v << QStringLiteral("%1 %2").arg(caption(Kind::Delivery, QLatin1String(kLineColumns[i])), plain(QLatin1String(kLineColumns[i]), l[i]));
    return QStringLiteral("%1（%2）%3").arg(lineName(l), l[1], v.isEmpty() ? QString() : QStringLiteral("：") + v.join(QStringLiteral("，")));
}

// The lines' changes from `before` to `after`: lines kept unchanged (wherever they moved) are
// left out; of the rest, lines with the same number are changed, the others removed or added.
QStringList lineChanges(const QVector<Line> &before, const QVector<Line> &after)
{
    // The body leaves out the line number, so a line that only moved to another number counts as
    // unchanged.
    const auto body = [](const Line &l) { return l.mid(1).join(U); };
    // Matches before and after as multisets: bodies before {A, B} and after {B, C} leave gone {A}
    // and came {C}; a duplicated body is matched once per copy.
    QHash<QString, int> kept;
    for (const Line &l : after)
        ++kept[body(l)];
    QVector<Line> gone, came;
    for (const Line &l : before) {
        auto it = kept.find(body(l));
        if (it != kept.end() && *it > 0)
            --*it;
        else
            gone << l;
    }
    QHash<QString, int> left;
    for (const Line &l : before)
        ++left[body(l)];
    for (const Line &l : after) {
        auto it = left.find(body(l));
        if (it != left.end() && *it > 0)
            --*it;
        else
            came << l;
    }
    QStringList out;
    for (const Line &n : std::as_const(came)) {
        // A new line with the number of a removed one is reported as a change of that line,
        // listing the columns that differ.
        const auto old = std::find_if(gone.begin(), gone.end(), [&](const Line &o) { return o[0] == n[0]; });
        if (old == gone.end()) {
            out << QStringLiteral("新增") + lineWhole(n);
            continue;
        }
        QStringList d;
        for (int i = 1; i < n.size(); ++i)
            if ((*old)[i] != n[i])
                d << QStringLiteral("%1 %2 → %3").arg(caption(Kind::Delivery, QLatin1String(kLineColumns[i])),
                                                      plain(QLatin1String(kLineColumns[i]), (*old)[i]),
                                                      plain(QLatin1String(kLineColumns[i]), n[i]));
        out << QStringLiteral("修改%1：%2").arg(lineName(n), d.join(QStringLiteral("，")));
        // Erased so each removed line pairs with one new line at most.
        gone.erase(old);
    }
    // Removed lines that no new line paired with.
    for (const Line &o : std::as_const(gone))
        out << QStringLiteral("删除") + lineWhole(o);
    return out;
}

QString currentLines(DbConnection &conn, const QString &billCode)
{
    // LIST joins the bill's line snapshots with the record separator; no lines give an empty
    // string, and parseLines restores the order.
    DbQuery q = conn.exec(QStringLiteral("SELECT COALESCE(LIST(%1, :r), '') FROM BUSBILL_2 L WHERE L.BILLCODE = :c").arg(lineSnapshot()),
                          {{QStringLiteral("c"), billCode}, {QStringLiteral("r"), QString(R)}});
    return q.next() ? q.value(0).toString() : QString();
}
} // namespace

// The index serves the lookups by kind and bill number in Entries and WasDeleted.
QStringList TableStatements()
{
    return {QStringLiteral("CREATE TABLE BILLLOG (\n"
                           "    ID        INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
                           "    BILLKIND  VARCHAR(10) NOT NULL,\n"
                           "    BILLCODE  VARCHAR(50) NOT NULL,\n"
                           "    ACTION    VARCHAR(10) NOT NULL,\n"
                           "    OPERATOR  VARCHAR(100),\n"
                           "    STATION   VARCHAR(255),\n"
                           "    LOGTIME   TIMESTAMP DEFAULT LOCALTIMESTAMP NOT NULL,\n"
                           "    FIELDS    BLOB SUB_TYPE TEXT,\n"
                           "    LINES     BLOB SUB_TYPE TEXT\n"
                           ")"),
            QStringLiteral("CREATE INDEX IX_BILLLOG_BILL ON BILLLOG (BILLKIND, BILLCODE)")};
}

// The procedures come first, since the triggers call them. BILLLOG_WRITE appends an edit's
// differences to the transaction's entry for the same bill unless that entry is a new bill, turns
// an edit entry into a deletion, and otherwise inserts a row. A print entry always gets its own
// row and is never kept in the context, so later edits still join the earlier entry. A new
// delivery bill gets LINES '', and BILLLOG_LINES keeps only the first snapshot of an entry.
void CreateTriggers(DbConnection &conn)
{
    // A new bill had no lines before: its entry says so at once, and its lines cost nothing more.
    // One entry per bill and transaction: the first write makes it, later writes of the same bill
    // add to it (an approval or withdrawal starts an entry of its own). The transaction's context
    // holds the bill written last and its entry, a fixed number of variables however many bills
    // one transaction writes (the engine allows a thousand); writes that go back to an earlier
    // bill start another entry for it.
    conn.exec(QStringLiteral(
        "CREATE OR ALTER PROCEDURE BILLLOG_WRITE (KIND VARCHAR(10), CODE VARCHAR(50), ACT VARCHAR(10), FIELDS BLOB SUB_TYPE TEXT)\n"
        "RETURNS (ID INTEGER) AS\n"
        "DECLARE X INTEGER;\n"
        "BEGIN\n"
        "    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'LHLOGC' || KIND) IS NOT DISTINCT FROM CODE) THEN\n"
        "        ID = RDB$GET_CONTEXT('USER_TRANSACTION', 'LHLOGI' || KIND);\n"
        "    IF (ID IS NOT NULL AND ACT = '修改') THEN BEGIN\n"
        "        IF (FIELDS IS NOT NULL) THEN\n"
        "            UPDATE BILLLOG SET FIELDS = COALESCE(FIELDS, '') || :FIELDS WHERE ID = :ID AND ACTION <> '新建';\n"
        "        EXIT;\n"
        "    END\n"
        "    IF (ID IS NOT NULL AND ACT = '删除') THEN BEGIN\n"
        "        UPDATE BILLLOG SET ACTION = '删除', FIELDS = :FIELDS WHERE ID = :ID AND ACTION = '修改';\n"
        "        IF (ROW_COUNT > 0) THEN EXIT;\n"
        "    END\n"
        "    INSERT INTO BILLLOG (BILLKIND, BILLCODE, ACTION, OPERATOR, STATION, FIELDS, LINES) VALUES (:KIND, :CODE, :ACT,\n"
        "        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'LH_USER'), CURRENT_USER),\n"
        "        COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'LH_STATION'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST'),\n"
        "                 RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS'), ''),\n"
        "        :FIELDS, IIF(:ACT = '新建' AND :KIND = 'XS', '', NULL)) RETURNING ID INTO :ID;\n"
        "    IF (ACT <> '打印') THEN BEGIN\n"
        "        X = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHLOGC' || KIND, CODE);\n"
        "        X = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHLOGI' || KIND, ID);\n"
        "        X = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHLOGL' || KIND, IIF(ACT = '新建', CODE, NULL));\n"
        "    END\n"
        "END"));
    // The lines as they were before the entry's first change of them: a save of many lines costs
    // one read of them, not a row per line.
    conn.exec(QStringLiteral("CREATE OR ALTER PROCEDURE BILLLOG_LINES (CODE VARCHAR(50)) AS\n"
                             "DECLARE ID INTEGER;\n"
                             "DECLARE X INTEGER;\n"
                             "DECLARE R VARCHAR(1);\n"
                             "BEGIN\n"
                             "    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'LHLOGLXS') IS NOT DISTINCT FROM CODE) THEN EXIT;\n"
                             "    R = ASCII_CHAR(30);\n"
                             "    EXECUTE PROCEDURE BILLLOG_WRITE('XS', CODE, '修改', NULL) RETURNING_VALUES ID;\n"
                             "    UPDATE BILLLOG SET LINES = (SELECT COALESCE(LIST(T.S, :R), '') FROM (SELECT %1 AS S\n"
                             "        FROM BUSBILL_2 L WHERE L.BILLCODE = :CODE ORDER BY L.SH) T) WHERE ID = :ID AND LINES IS NULL;\n"
                             "    X = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHLOGLXS', CODE);\n"
                             "END")
                  .arg(lineSnapshot()));
    // Runs before any line row changes. The context check skips the procedure for the bill already
    // snapshotted, and for a bill created in this transaction. Both old and new bill numbers are
    // checked, so a line moved between bills records both.
    conn.exec(QStringLiteral("CREATE OR ALTER TRIGGER BUSBILL_2_LOG FOR BUSBILL_2 ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 5 AS\n"
                             "BEGIN\n"
                             "    IF (NOT INSERTING) THEN\n"
                             "        IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'LHLOGLXS') IS DISTINCT FROM OLD.BILLCODE) THEN\n"
                             "            EXECUTE PROCEDURE BILLLOG_LINES(OLD.BILLCODE);\n"
                             "    IF (NOT DELETING) THEN\n"
                             "        IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'LHLOGLXS') IS DISTINCT FROM NEW.BILLCODE) THEN\n"
                             "            EXECUTE PROCEDURE BILLLOG_LINES(NEW.BILLCODE);\n"
                             "END"));
    // Built last: they read the columns of the header tables and call both procedures.
    conn.exec(headerTrigger(conn, Kind::Delivery));
    conn.exec(headerTrigger(conn, Kind::Receipt));
}

// Each table statement is committed on its own, so the table exists before the procedures that use
// it are compiled in the last transaction.
void Install(DbConnection &conn)
{
    for (const QString &sql : TableStatements()) {
        TransactionGuard tx(conn);
        conn.exec(sql);
        tx.commit();
    }
    TransactionGuard tx(conn);
    CreateTriggers(conn);
    tx.commit();
}

// The values BILLLOG_WRITE prefers over CURRENT_USER and the client host or address; set per
// session, before the writes they should name.
void Identify(DbConnection &conn, const QString &operatorName)
{
    conn.setSessionValues({{QStringLiteral("LH_USER"), operatorName.trimmed()},
                           {QStringLiteral("LH_STATION"), QSysInfo::machineHostName()}});
}

// A separate 打印 entry, never merged with the transaction's edits.
void Printed(DbConnection &conn, Kind kind, const QString &billCode)
{
    conn.exec(QStringLiteral("EXECUTE PROCEDURE BILLLOG_WRITE(:k, :c, '打印', NULL)"),
              {{QStringLiteral("k"), code(kind)}, {QStringLiteral("c"), billCode.trimmed()}});
}

QVector<Entry> Entries(DbConnection &conn, Kind kind, const QString &billCode)
{
    const QString bill = billCode.trimmed();
    // Rows are read in a block of their own, so the query ends before currentLines runs another
    // one on the same connection.
    QVector<Row> rows;
    {
        DbQuery q = conn.exec(QStringLiteral("SELECT ID, LOGTIME, OPERATOR, STATION, ACTION, FIELDS, LINES FROM BILLLOG "
                                             "WHERE BILLKIND = :k AND BILLCODE = :c ORDER BY ID"),
                              {{QStringLiteral("k"), code(kind)}, {QStringLiteral("c"), bill}});
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toDateTime(), q.value(2).toString().trimmed(),
                         q.value(3).toString().trimmed(), q.value(4).toString().trimmed(), q.value(5).toString(), q.value(6)});
    }
    QVector<Entry> out;
    QString current;
    bool currentRead = false;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // An empty station shows as 未知工作站.
        Entry e{r.time, r.oper, r.station.isEmpty() ? QStringLiteral("未知工作站") : r.station, r.action, {}, {}};
        QHash<QString, QString> whole;
        QStringList d = fieldLines(kind, r.fields, &whole);
        // −1 means the count is unknown, and the summary leaves it out.
        int lineCount = -1;
        // A deletion's LINES holds the lines as they were at deletion; they are listed whole.
        if (r.action == kDelete) {
            const QVector<Line> lines = parseLines(r.lines.toString());
            for (const Line &l : lines)
                d << lineWhole(l);
            lineCount = int(lines.size());
        } else if (!r.lines.isNull()) {
            // The lines after this entry are the lines before the next one that touched them, or
            // the stored lines when none did.
            QString after;
            int j = i + 1;
            while (j < rows.size() && rows[j].lines.isNull())
                ++j;
            if (j < rows.size()) {
                after = rows[j].lines.toString();
            } else {
                // The bill's current lines are read at most once per call, and only when an entry
                // needs them.
                if (!currentRead)
                    current = currentLines(conn, bill);
                currentRead = true;
                after = current;
            }
            d += lineChanges(parseLines(r.lines.toString()), parseLines(after));
            // A new bill had no lines before, so its line count is what followed the entry.
            if (r.action == kNew)
                lineCount = int(parseLines(after).size());
        }
        // An edit with no differences left, e.g. lines saved again unchanged.
        if (r.action == kEdit && d.isEmpty())
            d << QStringLiteral("保存时内容没有变化");
        e.details = d.join(QLatin1Char('\n'));
        // Customer name (delivery) or unit name (receipt), amount and line count, as far as the
        // snapshot holds them.
        if (r.action == kNew || r.action == kDelete) {
            // A whole bill: its customer, amount and number of lines.
            QStringList s;
            for (const char *c : {"CUSNAME", "UNITNAME", "BILLMONEY"})
                if (whole.contains(QLatin1String(c)))
                    s << whole.value(QLatin1String(c));
            if (lineCount >= 0)
                s << QStringLiteral("共%1行").arg(lineCount);
            e.summary = s.join(QStringLiteral("，"));
        } else if (!d.isEmpty()) {
            // The first detail, with the total when there are more: three details give "<first>
            // 等3项".
            e.summary = d.first() + (d.size() > 1 ? QStringLiteral(" 等%1项").arg(d.size()) : QString());
        }
        out << e;
    }
    return out;
}

// True for any deletion entry under this number, whatever entries came after it.
bool WasDeleted(DbConnection &conn, Kind kind, const QString &billCode)
{
    DbQuery q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM BILLLOG WHERE BILLKIND = :k AND BILLCODE = :c AND ACTION = '删除'"),
                          {{QStringLiteral("k"), code(kind)}, {QStringLiteral("c"), billCode.trimmed()}});
    return q.next() && q.value(0).toInt() > 0;
}
}
