#!/usr/bin/env python3
"""Writes the default list, receipt and label templates into data/reports (run from the
repository root). The delivery bills are kept by hand; the A4 one is made from delivery_bill.xml."""
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

OUT = Path("data/reports")
LEFT, RIGHT, CENTER = 129, 130, 132
FOOTER = '第[Page]页 共[TotalPages]页'


def text(value, x=0, y=0, w=0, h=6, name=None, size=None, bold=False, align=None, border=0,
         fmt=None, wrap=True):
    a = [f'name={quoteattr(name)}'] if name else []
    a += [f'x="{x:g}"'] if x else []
    a += [f'y="{y:g}"'] if y else []
    a += [f'width="{w:g}"', f'height="{h:g}"']
    a += [f'size="{size:g}"'] if size else []
    a += ['bold="1"'] if bold else []
    a += [f'align="{align}"'] if align and align != LEFT else []
    a += ['wordWrap="0"'] if not wrap else []
    a += [f'format={quoteattr(fmt)}'] if fmt else []
    a += [f'border="{border:g}"'] if border else []
    return f'  <text {" ".join(a)}>{escape(value)}</text>' if value else f'  <text {" ".join(a)}/>'


def band(tag, name, height, items, extra=''):
    return [f' <{tag} name={quoteattr(name)} height="{height:g}"{extra}>', *items, f' </{tag}>']


def document(page, bands):
    return '\n'.join(['<?xml version="1.0" encoding="UTF-8"?>', '<lanhe-report version="1">',
                      f' <page {page}/>', *bands, '</lanhe-report>', ''])


def footer(width, size=None):
    return band('pageFooter', '页脚', 6, [text(FOOTER, w=width, name='页码', align=CENTER, size=size)])


# A column: field, caption, width in mm, kind: 't' text, 'n' number (summed), 'v' number
# (not summed), 'd' date; optionally the header's text when it is not the caption.
def query_list(title, landscape, columns, size=9, period='统计期间：[dBeginDate] 至 [dEndDate]'):
    usable = 277 if landscape else 190
    assert abs(sum(c[2] for c in columns) - usable) < 0.01, (title, sum(c[2] for c in columns))
    header_h = 9 if size < 9 else 7
    heads, cells, sums = [], [], []
    x = 0
    first_number = next(i for i, c in enumerate(columns) if c[3] == 'n')
    label_w = sum(c[2] for c in columns[:first_number])
    if label_w:
        sums.append(text('合计', w=label_w, h=7, name='合计', bold=True, align=CENTER, border=0.2, size=size))
    for i, (field, caption, w, kind, *head) in enumerate(columns):
        heads.append(text(head[0] if head else caption, x, 0, w, header_h, bold=True, align=CENTER, border=0.2, size=size))
        value = f'[从表."{field}"]'
        if kind in 'nv':
            cells.append(text(value, x, 0, w, 6, name=caption, align=RIGHT, border=0.2, size=size, wrap=False))
        elif kind == 'd':
            cells.append(text(value, x, 0, w, 6, name=caption, align=CENTER, border=0.2, size=size, fmt='yyyy-mm-dd'))
        else:
            cells.append(text(value, x, 0, w, 6, name=caption, border=0.2, size=size))
        if i >= first_number:
            if kind == 'n':
                sums.append(text(f'[SUM(<从表."{field}">)]', x, 0, w, 7, name='合计' + caption, align=RIGHT,
                                 border=0.2, size=size, fmt='#,##0.00', wrap=False))
            else:
                sums.append(text('', x, 0, w, 7, border=0.2, size=size))
        x += w
    title_items = [
        text('[CompanyName]', w=usable, h=8, name='公司名称', size=14, bold=True, align=CENTER),
        text(title, y=8, w=usable, h=7, name='报表名称', size=12, bold=True, align=CENTER),
        text(period, y=16, w=usable / 2, h=6, name='统计期间', fmt='yyyy-mm-dd'),
        text('打印日期：[Date]', usable / 2, 16, usable / 2, 6, name='打印日期', align=RIGHT, fmt='yyyy-mm-dd'),
    ]
    page = 'landscape="1"' if landscape else ''
    return document(page, [*band('reportTitle', '标题区', 23, title_items),
                           *band('columnHeader', '列标题', header_h, heads),
                           *band('masterData', '明细', 6, cells),
                           *band('summary', '合计', 7, sums),
                           *footer(usable)])


GOODS = [('SPCODE', '商品编码', 24, 't'), ('SPNAME', '商品名称', 41, 't'), ('SPKG', '规格型号', 28, 't'),
         ('SPDW', '计量单位', 18, 't'), ('SPPINPAI', '品牌名称', 24, 't'), ('SPCOLOR', '颜色名称', 18, 't'),
         ('SPSN', '条形码', 32, 't')]
MONEY5 = ['BILLMONEY', 'YHMONEY', 'YSMONEY', 'GETEDMONEY']

LISTS = {
    (2, '客户应收款统计'): query_list('客户应收款统计', False, [
        ('CUSCODE', '客户编码', 22, 't'), ('CUSNAME', '客户名称', 48, 't'), ('BILLMONEY', '单据总金额', 24, 'n'),
        ('YHMONEY', '优惠总金额', 24, 'n'), ('YSMONEY', '应收总金额', 24, 'n'), ('GETEDMONEY', '已收总金额', 24, 'n'),
        ('NOGETMONEY', '未收总金额', 24, 'n')]),
    (3, '每日商品送货统计'): query_list('每日商品送货统计', True, [('DDATE', '业务日期', 22, 'd'), *GOODS,
        ('SPQTY', '总送货数量', 32, 'n'), ('SPMONEY', '商品总金额', 38, 'n')]),
    (4, '每月商品送货统计'): query_list('每月商品送货统计', True, [('DDATE', '月份', 22, 't'), *GOODS,
        ('SPQTY', '送货总数量', 32, 'n'), ('SPMONEY', '商品总金额', 38, 'n')]),
    (5, '年终销售报表'): query_list('年终销售报表', True, [('DDATE', '年份', 22, 't'), *GOODS,
        ('SPQTY', '送货总数量', 32, 'n'), ('SPMONEY', '商品总金额', 38, 'n')]),
    (6, '按经手人统计报表'): query_list('按经手人统计报表', False, [
        ('BILLMAN', '经手人', 40, 't'), ('BILLMONEY', '单据总金额', 30, 'n'), ('YHMONEY', '优惠总金额', 30, 'n'),
        ('YSMONEY', '应收总金额', 30, 'n'), ('GETEDMONEY', '已收总金额', 30, 'n'), ('BILLQTY', '送货总数量', 30, 'n')]),
    (7, '按客户统计送货'): query_list('按客户统计送货', False, [
        ('CUSCODE', '客户编码', 22, 't'), ('CUSNAME', '客户名称', 48, 't'), ('BILLMONEY', '单据总金额', 24, 'n'),
        ('BILLQTY', '送货总数量', 24, 'n'), ('YHMONEY', '优惠总金额', 24, 'n'), ('YSMONEY', '应收总金额', 24, 'n'),
        ('GETEDMONEY', '已收总金额', 24, 'n')]),
    (8, '送货单利润统计'): query_list('送货单利润统计', True, [
        ('BILLCODE', '单据编号', 34, 't'), ('DDATE', '业务日期', 22, 'd'), ('CUSCODE', '客户编码', 22, 't'),
        ('CUSNAME', '客户名称', 44, 't'), ('BILLMAN', '经手人', 20, 't'), ('BILLMONEY', '单据金额', 27, 'n'),
        ('YHMONEY', '优惠金额', 27, 'n'), ('YSMONEY', '应收金额', 27, 'n'), ('SPINMONEY', '成本金额', 27, 'n'),
        ('MYMONEY', '整单利润', 27, 'n')]),
    (9, '商品利润明细'): query_list('商品利润明细', True, [
        ('DDATE', '业务日期', 17, 'd'), ('BILLCODE', '单据编号', 29, 't'), ('SPCODE', '商品编码', 14, 't'),
        ('SPNAME', '商品名称', 22, 't'), ('SPKG', '规格型号', 12, 't'), ('SPDW', '计量单位', 8, 't'),
        ('SPPINPAI', '品牌名称', 10, 't'), ('SPCOLOR', '颜色名称', 9, 't'), ('SPSN', '条形码', 18, 't'),
        ('SPQTY', '送货数量', 12, 'n'), ('SPPRICE', '商品单价', 12, 'v'), ('JK', '折扣', 9, 'n'),
        ('JKPRICE', '折后单价', 12, 'v'), ('SPMONEY', '送货金额', 14, 'n'), ('SPINPRICE', '成本单价', 12, 'v'),
        ('SPINMONEY', '成本金额', 14, 'n'), ('MYMONEY', '商品利润', 13, 'n'), ('CUSCODE', '客户编码', 13, 't'),
        ('CUSNAME', '客户名称', 16, 't'), ('BILLMAN', '经手人', 11, 't')], size=7),
    # The bucket titles follow the page's setting: the page hands them over as fields.
    (12, '应收账款账龄分析'): query_list('应收账款账龄分析', True, [
        ('CUSCODE', '客户编码', 24, 't'), ('CUSNAME', '客户名称', 62, 't'),
        ('AGE1', '0-30天', 25, 'n', '[主表."AGETITLE1"]'), ('AGE2', '31-60天', 25, 'n', '[主表."AGETITLE2"]'),
        ('AGE3', '61-90天', 25, 'n', '[主表."AGETITLE3"]'), ('AGE4', '90天以上', 25, 'n', '[主表."AGETITLE4"]'),
        ('NOGETMONEY', '欠款合计', 27, 'n'), ('OLDBILL', '最早未付单号', 36, 't'), ('OLDDATE', '最早未付日期', 28, 'd')],
        period='截止日期：[dEndDate]'),
}


def receipt():
    m = lambda f: f'[主表."{f}"]'
    rows = [('收款单号：' + m('BILLCODE'), '收款日期：' + m('DDATE'), 'yyyy-mm-dd'),
            ('客户名称：' + m('UNITNAME'), '送货单号：' + m('BUSBILLCODE'), None),
            ('收款金额：￥' + m('BILLMONEY'), '经  手 人：' + m('SKMAN'), '0.00')]
    items = []
    for i, (a, b, fmt) in enumerate(rows):
        items.append(text(a, 0, i * 9, 110, 9, border=0.2, fmt=fmt if i == 2 else None))
        items.append(text(b, 110, i * 9, 80, 9, border=0.2, fmt=fmt if i == 0 else None))
    items.append(text('金额大写：[SmallToBig(主表."BILLMONEY")]', 0, 27, 190, 9, name='大写金额', border=0.2))
    items.append(text('备注说明：' + m('BILLNOTE'), 0, 36, 190, 12, name='备注说明', border=0.2))
    title = [text('[CompanyName]', w=190, h=8, name='公司名称', size=14, bold=True, align=CENTER),
             text('收  款  单', y=8, w=190, h=9, name='标题', size=16, bold=True, align=CENTER)]
    summary = [text('制单人：' + m('OPERMAN'), 0, 2, 60, 6, name='制单人'),
               text('审核人：' + m('SHMAN'), 60, 2, 60, 6, name='审核人'),
               text('打印日期：[Date]', 120, 2, 70, 6, name='打印日期', fmt='yyyy-mm-dd'),
               text('交款人签字：', 0, 10, 95, 6, name='交款人签字'),
               text('收款人签字：', 95, 10, 95, 6, name='收款人签字')]
    return document('width="210" height="140"', [*band('reportTitle', '标题区', 20, title),
                                                  *band('masterData', '收款信息', 48, items, ' dataSource="主表"'),
                                                  *band('summary', '签字区', 18, summary),
                                                  *footer(190)])


def label():
    items = [text('[从表."SPNAME"]', 0, 0, 37, 4.4, name='商品名称', size=8, bold=True, align=CENTER),
             text('规格：[从表."SPKG"]', 0, 4.4, 37, 3.6, name='规格', size=6.5),
             text('售价：￥[从表."SPOUTPRICE"]', 0, 8, 37, 3.8, name='售价', size=7.5, bold=True, fmt='0.00'),
             '  <barcode name="条形码" y="12" width="37" height="14.5">[从表."SPSN"]</barcode>']
    return document('width="40" height="30" left="1.5" top="1.5" right="1.5" bottom="1.5"',
                    band('masterData', '标签', 27, items))


def balance_bill():
    """The delivery bill with the customer's balances, in figures and capitals, under the total."""
    src = (OUT / 'delivery_bill.xml').read_text(encoding='utf-8')
    start, end = src.index(' <summary '), src.index(' </summary>') + len(' </summary>')
    money = [('上次欠款', 'PrevBalance'), ('本单应收', 'BillYsMoney'), ('本单已收', 'BillGetedMoney'),
             ('累计欠款', 'TotalBalance')]
    discounted = '主表."YHMONEY" <> 0'
    items = [text('合计金额（大写）：[SmallToBig(SUM(<从表."SPMONEY">))]', 0, 0, 100, 7, name='大写金额', border=0.2, wrap=False),
             text(f"[IIF({discounted}, '优惠金额：￥', '')][IIF({discounted}, 主表.\"YHMONEY\", '')]", 100, 0, 45, 7,
                  name='优惠金额', border=0.2, wrap=False),
             text('合计：￥[SUM(<从表."SPMONEY">)]', 145, 0, 45, 7, name='合计金额', border=0.2, wrap=False)]
    items += [text(f'{caption}：￥[{var}]', i * 47.5, 7, 47.5, 7, name=caption, border=0.2, wrap=False)
              for i, (caption, var) in enumerate(money)]
    items += [text(f'{caption}（大写）：[{var}Big]', i % 2 * 95, 14 + i // 2 * 7, 95, 7, name=caption + '大写', border=0.2,
                   size=9, wrap=False) for i, (caption, var) in enumerate(money)]
    items += [text('制单人：[主表."OPERMAN"]', 0, 30, 60, 6, name='制单人'),
              text('打印日期：[Date]', 60, 30, 60, 6, name='打印日期', fmt='yyyy-mm-dd'),
              text('收货单位签字：', 120, 30, 70, 6, name='收货单位签字')]
    summary = '\n'.join(band('summary', '合计', 36, items))
    return src[:start] + summary + src[end:]


def statement():
    m = lambda f: f'[主表."{f}"]'
    title = [text('[CompanyName]', w=190, h=8, name='公司名称', size=14, bold=True, align=CENTER),
             text('客 户 对 账 单', y=8, w=190, h=9, name='标题', size=16, bold=True, align=CENTER),
             text('客户编码：' + m('CUSCODE'), 0, 19, 60, 6, name='客户编码'),
             text('客户名称：' + m('CUSNAME'), 60, 19, 130, 6, name='客户名称'),
             text('联系电话：' + m('CUSPHONE'), 0, 25, 60, 6, name='联系电话'),
             text('联系地址：' + m('CUSADDR'), 60, 25, 130, 6, name='联系地址', wrap=False),
             text(f'对账期间：{m("BEGINDATE")} 至 {m("ENDDATE")}', 0, 31, 95, 6, name='对账期间', fmt='yyyy-mm-dd'),
             text('期初欠款：￥' + m('OPENING'), 95, 31, 95, 6, name='期初欠款', align=RIGHT, fmt='#,##0.00')]
    columns = [('DDATE', '日期', 22, 'd'), ('BILLKIND', '摘要', 18, 't'), ('BILLCODE', '单据编号', 36, 't'),
               ('BUSBILLCODE', '送货单号', 36, 't'), ('YSMONEY', '应收金额', 26, 'n'), ('GETMONEY', '收款金额', 26, 'n'),
               ('BALANCE', '欠款余额', 26, 'v')]
    heads, cells, sums = [], [], [text('本期合计', w=112, h=7, name='合计', bold=True, align=CENTER, border=0.2)]
    x = 0
    for field, caption, w, kind in columns:
        heads.append(text(caption, x, 0, w, 7, bold=True, align=CENTER, border=0.2))
        value = f'[从表."{field}"]'
        if kind in 'nv':
            cells.append(text(value, x, 0, w, 6, name=caption, align=RIGHT, border=0.2, fmt='#,##0.00', wrap=False))
        elif kind == 'd':
            cells.append(text(value, x, 0, w, 6, name=caption, align=CENTER, border=0.2, fmt='yyyy-mm-dd'))
        else:
            cells.append(text(value, x, 0, w, 6, name=caption, border=0.2, wrap=False))
        if kind == 'n':
            sums.append(text(f'[SUM(<从表."{field}">)]', x, 0, w, 7, name='合计' + caption, align=RIGHT, border=0.2,
                             fmt='#,##0.00', wrap=False))
        elif x >= 112:
            sums.append(text('', x, 0, w, 7, border=0.2))
        x += w
    assert x == 190
    summary = sums + [
        text('期末欠款：￥' + m('CLOSING'), 0, 9, 95, 7, name='期末欠款', bold=True, fmt='#,##0.00'),
        text(f'期末欠款（大写）：[SmallToBig({m("CLOSING")[1:-1]})]', 0, 16, 190, 7, name='期末欠款大写'),
        text('以上账目请核对，如有不符，请于收到本对账单七日内与我们联系。', 0, 24, 190, 6, name='说明'),
        text('客户确认签字：', 0, 32, 95, 6, name='客户签字'),
        text('打印日期：[Date]', 95, 32, 95, 6, name='打印日期', align=RIGHT, fmt='yyyy-mm-dd')]
    return document('', [*band('reportTitle', '标题区', 38, title),
                         *band('columnHeader', '列标题', 7, heads),
                         *band('masterData', '明细', 6, cells),
                         *band('summary', '合计', 38, summary),
                         *footer(190)])


def a4_bill():
    """Two copies of the delivery bill on an A4 sheet, the stub above, the customer's copy below."""
    src = (OUT / 'delivery_bill.xml').read_text(encoding='utf-8')
    src = src.replace('<page width="210" height="148"/>', '<page height="297" copies="2"/>')
    label = text("[IIF(Copy = 1, '存根', '客户联')]", 130, 0, 60, 6, name='联次', align=RIGHT, bold=True)
    end = src.index(' </pageFooter>')
    return src[:end] + label + '\n' + src[end:]


FILES = {(0, '送货单A4两份'): ('delivery_bill_a4.xml', a4_bill()), (1, '收款单'): ('receipt.xml', receipt()),
         (10, '条码标签40x30'): ('barcode_label.xml', label()),
         (0, '送货单（含欠款）'): ('delivery_bill_balance.xml', balance_bill()),
         (11, '客户对账单'): ('statement.xml', statement())}
FILES.update({key: (f'list_{key[0]}.xml', xml) for key, xml in LISTS.items()})

for (kind, name), (file, xml) in FILES.items():
    (OUT / file).write_text(xml, encoding='utf-8')

entries = [('0/送货单', 'delivery_bill.xml')] + [(f'{k}/{n}', f) for (k, n), (f, _) in sorted(FILES.items())]
qrc = ['<RCC>', '  <qresource prefix="/reports">']
qrc += [f'    <file alias="{alias}">{file}</file>' for alias, file in entries]
qrc += ['  </qresource>', '</RCC>', '']
(OUT / 'reports.qrc').write_text('\n'.join(qrc), encoding='utf-8')
