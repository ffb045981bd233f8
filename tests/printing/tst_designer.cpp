/*
 * Drives the report designer window through simulated mouse, key and dialog input, then checks the
 * template model, the undo stack and the stored XML that result. Each test builds a Fixture, which
 * stores the sample template under kName in a temporary database and supplies in-memory master and
 * detail rows, and then opens the designer on it with OPEN_DESIGNER. Helpers turn millimetre
 * offsets inside a band into viewport pixels, send raw mouse events, click toolbar buttons by
 * action name, and queue work for the next modal dialog on a zero-delay timer. That queuing must
 * come before the statement that opens the dialog. Prompts are answered by a ScriptedPrompter
 * whose expected messages are queued before the action that shows them and checked afterwards with
 * done().
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "core/Money.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "printing/DesignerPanel.h"
#include "printing/DesignerScene.h"
#include "printing/ReportStore.h"
#include "printing/UnitReportDesigner.h"
#include "printing/UnitReportExpr.h"
#include "printing/UnitReportPageSetup.h"
#include "printing/ReportPreview.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

// The template name that the fixture stores and that every OPEN_DESIGNER opens.
// failedSaveKeepsChanges deletes the database row by this name.
const QString kName = QStringLiteral("测试格式");

// A page header with the bill number, a detail band with a name and a line, a summary.
ReportTemplate sample()
{
    // Tests address bands and objects by index, so this order is relied on: band 0 is the page
    // header, band 1 the detail and band 2 the summary. In the detail band, object 0 is the name
    // text and object 1 the line. The fractional 0.25 left edge of the header text is checked by
    // the "left left as shown" row.
    ReportTemplate t;
    // The preview test expects its page at exactly this 241 × 140 mm size.
    t.page.paper = QSizeF(241, 140);
    ReportBand head;
    head.kind = BandKind::PageHeader;
    head.name = QStringLiteral("页眉");
    ReportObject code;
    code.name = QStringLiteral("单号");
    code.rect = QRectF(0.25, 0, 80, 6);
    code.text = QStringLiteral("单据编号：[主表.\"BILLCODE\"]");
    head.objects << code;
    ReportBand detail;
    detail.name = QStringLiteral("明细");
    // The 20 mm height is the limit that insertMoveResizeOnGrid's drags are clamped against.
    detail.height = 20;
    ReportObject name;
    name.name = QStringLiteral("品名");
    name.rect = QRectF(10, 2, 30, 6);
    name.text = QStringLiteral("[从表.\"SPNAME\"]");
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = QStringLiteral("横线");
    // A zero-height rect makes a horizontal line. Its bottom (12) is the lowest edge in the band,
    // so bottom alignment leaves it where it is.
    line.rect = QRectF(60, 12, 50, 0);
    detail.objects << name << line;
    ReportBand sum;
    sum.kind = BandKind::Summary;
    sum.name = QStringLiteral("合计");
    t.bands << head << detail << sum;
    return t;
}

// Member order matters: master and detail are declared before data, which keeps raw pointers to
// them. A copy of a Fixture would therefore have data pointing at the original's sources.
struct Fixture
{
    TempHome home;
    std::unique_ptr<Tdm> dm = OpenTestDm();
    MemorySource master, detail;
    ReportData data;

    Fixture()
    {
        // Runs before any designer opens, so each test starts from the sample as stored bytes.
        // stored() later compares against what a save wrote over them.
        ReportStore(*dm->fdCon).insert(kName, BillType::SXCH, 5, sample().toXml());
        master.fields = {QStringLiteral("BILLCODE"), QStringLiteral("CUSNAME")};
        // The customer name holds an apostrophe and square brackets as plain data in the master
        // row.
        master.rows = {{QStringLiteral("XS.20260101-00001"), QStringLiteral("华新'[商行]")}};
        detail.fields = {QStringLiteral("SPNAME"), QStringLiteral("SPMONEY")};
        // SPMONEY holds a Money wrapped in a QVariant rather than a plain number.
        detail.rows = {{QStringLiteral("螺丝"), QVariant::fromValue(Money::fromText(QStringLiteral("12.5")))}};
        data.master = &master;
        data.detail = &detail;
        // The variable groups that expressionDialog lists under 变量 come from this list through
        // schemaFor.
        data.variables = standardVariables(1, {}, {}, {});
    }
    // Reads the bytes again on every call, so a comparison sees what is in the database at that
    // moment rather than a cached copy.
    QByteArray stored() const { return ReportStore(*dm->fdCon).loadBytes(kName); }
};

// Adds the millimetre offset to the band's scene origin and maps the result to viewport pixels.
// This only matches the rects compared in the tests because scene units are the same millimetres
// as the model. For example, {15, 3} on band 1 is 15 mm right of and 3 mm below band 1's top left
// corner.
QPoint viewPoint(TfrmReportDesigner &d, int band, QPointF mm)
{
    return d.view()->mapFromScene(d.scene()->bandOrigin(band) + mm);
}

// Moves report no changed button, while presses and releases report the left button. buttons is
// the held state, so a drag's moves pass LeftButton and a release passes NoButton. The event is
// delivered synchronously with sendEvent.
void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The midpoint move gives the scene an intermediate position before the final one, as a real drag
// would, and every event goes to the viewport, where the view reads mouse input.
void drag(TfrmReportDesigner &d, QPoint from, QPoint to)
{
    QWidget *vp = d.view()->viewport();
    mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents(); // edits arrive after the mouse event
}

// Clicks the toolbar's button widget rather than triggering the action, so the input path matches
// a user's click. A failed QVERIFY here returns only from this helper; the failure is still
// recorded for the test.
void clickTool(TfrmReportDesigner &d, const char *action)
{
    auto *bar = d.findChild<QToolBar *>(QStringLiteral("tbDesign"));
    QAction *a = d.findChild<QAction *>(QLatin1String(action));
    QVERIFY(bar && a);
    QWidget *button = bar->widgetForAction(a);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs fn on the modal dialog that the next statement opens.
void onModal(std::function<void(QWidget *)> fn)
{
    // A zero-delay timer fires once the event loop runs, which happens inside the modal dialog's
    // own loop, so activeModalWidget is then that dialog. fn is captured by value, so it outlives
    // this call.
    QTimer::singleShot(0, [fn] {
        QWidget *w = QApplication::activeModalWidget();
        QVERIFY(w);
        fn(w);
    });
}

// Types text as key presses carrying it (Chinese included).
void typeText(QWidget *w, const QString &text)
{
    // Each character is sent as a press and a release carrying the character as text with
    // Key_unknown, so widgets insert it from the text rather than from a key code.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The designer on the fixture's template, shown and active.
#define OPEN_DESIGNER(d, f) \
    TfrmReportDesigner d(*(f).dm->fdCon, kName, (f).data); \
    d.show(); \
    QVERIFY(QTest::qWaitForWindowActive(&d))

// Selects the object and presses the key in the drawing.
void keyOn(TfrmReportDesigner &d, design::ObjRef ref, Qt::Key key)
{
    // Selects first and focuses the view so that the key reaches the scene's key handling for that
    // object.
    d.scene()->selectObjects({ref});
    d.view()->setFocus();
    QTest::keyClick(d.view(), key);
}

// Reads from the model rather than from the graphics items, so a check sees the committed value.
QRectF rectOf(const TfrmReportDesigner &d, int band, int object) { return d.model().bands[band].objects[object].rect; }

// Counts rows that the update trigger inserts, one per UPDATE on REPORTS. The table exists only
// after saveWritesOnceAndRefusesUnknownNames creates it.
int updatesLogged() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM T_REPORT_UPDATES")).toInt(); }

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class TestReportDesigner : public QObject
{
    Q_OBJECT
private slots:
    void insertMoveResizeOnGrid();
    void alignAndDelete_data();
    void alignAndDelete();
    void undoRedoRestoresTheModel();
    void propertyEdits_data();
    void propertyEdits();
    void expressionDialog();
    void saveWritesOnceAndRefusesUnknownNames();
    void closeAsks_data();
    void closeAsks();
    void failedSaveKeepsChanges();
    void opensTheDefaultDeliveryBill();
    void previewShowsTheDataAndRefusesUnknownNames();
    void insertImage();
    void pageSetupDialog_data();
    void pageSetupDialog();
};

void TestReportDesigner::insertMoveResizeOnGrid()
{
    Fixture f;
    OPEN_DESIGNER(d, f);
    // Every expected rect below is a multiple of the 2.5 mm step, except the untouched originals.
    d.setGridStep(2.5);

    // a new text goes into the selected band, at its top left
    d.scene()->selectBand(1);
    clickTool(d, "actText");
    // Band 1 had two objects, so the new text is index 2, with a default size of 30 × 6 at the
    // band's top left.
    QCOMPARE(d.model().bands[1].objects.size(), 3);
    QCOMPARE(rectOf(d, 1, 2), QRectF(0, 0, 30, 6));
    QCOMPARE(d.scene()->selectedObjects(), (QVector<design::ObjRef>{{1, 2}}));

    // arrows move by one grid step, never out of the band
    d.view()->setFocus();
    // Two Rights give x 0 → 2.5 → 5. Down then two Ups give y 0 → 2.5 → 0 → 0, because the second
    // Up is stopped at the band top. The result is (5, 0).
    QTest::keyClick(d.view(), Qt::Key_Right);
    QTest::keyClick(d.view(), Qt::Key_Right);
    QTest::keyClick(d.view(), Qt::Key_Down);
    QTest::keyClick(d.view(), Qt::Key_Up);
    QTest::keyClick(d.view(), Qt::Key_Up);
    QCOMPARE(rectOf(d, 1, 2), QRectF(5, 0, 30, 6));

    // a drag of 7.3 × 6.1 mm lands on the 2.5 mm grid
    drag(d, viewPoint(d, 1, {15, 3}), viewPoint(d, 1, {22.3, 9.1}));
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 5, 30, 6));
    // dragged far below, it stays inside its 20 mm band
    drag(d, viewPoint(d, 1, {15, 8}), viewPoint(d, 1, {15, 60}));
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 12.5, 30, 6));

    // the bottom right handle: right edge to 46.9 → 47.5, bottom edge to 21.2 → 20
    drag(d, viewPoint(d, 1, {42.5, 18.5}), viewPoint(d, 1, {46.9, 21.2}));
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 12.5, 35, 7.5));
    // the band's lower edge: 20 → 31.6 → 32.5
    drag(d, viewPoint(d, 1, {150, 20}), viewPoint(d, 1, {150, 31.6}));
    QCOMPARE(d.model().bands[1].height, 32.5);
    // Shift with arrows resizes by a step; the steps in a row undo as one
    d.scene()->selectObjects({{1, 2}});
    d.view()->setFocus();
    // Counts commands before the Shift presses, to prove that the three presses below add only
    // one.
    const int before = d.undoStack()->count();
    QTest::keyClick(d.view(), Qt::Key_Left, Qt::ShiftModifier);
    // Shift+Left narrows the width by one step, 35 → 32.5. The two Shift+Rights then give 32.5 →
    // 35 → 37.5.
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 12.5, 32.5, 7.5));
    QTest::keyClick(d.view(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(d.view(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 12.5, 37.5, 7.5));
    QCOMPARE(d.undoStack()->count(), before + 1);
    d.undoStack()->undo();
    // One undo reverts all three merged resizes, back to the width of 35 that the rect had before
    // them.
    QCOMPARE(rectOf(d, 1, 2), QRectF(12.5, 12.5, 35, 7.5));
    // Page Down / Page Up walk through the bands and objects
    d.scene()->selectObjects({{1, 2}});
    // From the object in band 1, PageDown moves to band 2, which has no objects, so nothing is
    // selected. Two more presses wrap to band 0 and then to its object {0, 0}. Two PageUps then go
    // back to band 0 and wrap to band 2.
    QTest::keyClick(d.view(), Qt::Key_PageDown);
    QCOMPARE(d.scene()->currentBand(), 2);
    QVERIFY(d.scene()->selectedObjects().isEmpty());
    QTest::keyClick(d.view(), Qt::Key_PageDown);
    QTest::keyClick(d.view(), Qt::Key_PageDown);
    QCOMPARE(d.scene()->selectedObjects(), (QVector<design::ObjRef>{{0, 0}}));
    QTest::keyClick(d.view(), Qt::Key_PageUp);
    QTest::keyClick(d.view(), Qt::Key_PageUp);
    QCOMPARE(d.scene()->currentBand(), 2);
    // nothing else moved
    QCOMPARE(rectOf(d, 1, 0), QRectF(10, 2, 30, 6));
    QCOMPARE(rectOf(d, 0, 0), QRectF(0.25, 0, 80, 6));
}

void TestReportDesigner::alignAndDelete_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QRectF>("name");
    QTest::addColumn<QRectF>("line");
    // 品名 (10, 2, 30 × 6) and 横线 (60, 12, 50 × 0)
    QTest::newRow("left") << "actAlignLeft" << QRectF(10, 2, 30, 6) << QRectF(10, 12, 50, 0);
    QTest::newRow("right") << "actAlignRight" << QRectF(80, 2, 30, 6) << QRectF(60, 12, 50, 0);
    QTest::newRow("top") << "actAlignTop" << QRectF(10, 2, 30, 6) << QRectF(60, 2, 50, 0);
    QTest::newRow("bottom") << "actAlignBottom" << QRectF(10, 6, 30, 6) << QRectF(60, 12, 50, 0);
}

void TestReportDesigner::alignAndDelete()
{
    QFETCH(QString, action);
    QFETCH(QRectF, name);
    QFETCH(QRectF, line);
    Fixture f;
    OPEN_DESIGNER(d, f);
    QWidget *vp = d.view()->viewport();
    // (20, 5) lies inside the name text (10–40, 2–8). The Ctrl-click at (80, 12) hits the
    // zero-height line and adds it to the selection.
    QTest::mouseClick(vp, Qt::LeftButton, {}, viewPoint(d, 1, {20, 5}));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, viewPoint(d, 1, {80, 12}));
    QCOMPARE(d.scene()->selectedObjects(), (QVector<design::ObjRef>{{1, 0}, {1, 1}}));
    clickTool(d, action.toLatin1().constData());
    QCOMPARE(rectOf(d, 1, 0), name);
    QCOMPARE(rectOf(d, 1, 1), line);

    d.view()->setFocus();
    // Delete removes both selected objects and leaves the header band's object alone.
    QTest::keyClick(d.view(), Qt::Key_Delete);
    QVERIFY(d.model().bands[1].objects.isEmpty());
    QCOMPARE(d.model().bands[0].objects.size(), 1);
}

void TestReportDesigner::undoRedoRestoresTheModel()
{
    Fixture f;
    ScriptedPrompter prompts;
    OPEN_DESIGNER(d, f);
    // states starts with the model as opened. step appends the current model and fails if it
    // equals the previous one, so each labelled action must change the model.
    QVector<ReportTemplate> states{d.model()};
    auto step = [&](const char *what) { states << d.model(); QVERIFY2(!(states[states.size() - 2] == states.last()), what); };

    d.scene()->selectBand(2);
    // The summary band is empty, so the barcode becomes its object 0.
    clickTool(d, "actBarcode");
    step("insert");
    d.view()->setFocus();
    QTest::keyClick(d.view(), Qt::Key_Right); // move (merged into one step)
    QTest::keyClick(d.view(), Qt::Key_Right);
    step("move");
    QTest::keyClick(d.view(), Qt::Key_Down, Qt::ShiftModifier);
    step("resize");
    auto *panel = d.findChild<DesignerPanel *>();
    panel->cbBarcode->setFocus();
    // One Down in the combo moves from the default Code128 to EAN-13, as the next check confirms.
    QTest::keyClick(panel->cbBarcode, Qt::Key_Down); // property: Code128 → EAN-13
    QCOMPARE(d.model().bands[2].objects[0].barcode, BarcodeType::Ean13);
    step("property");
    d.scene()->selectBand(1);
    panel->spnBandHeight->setFocus();
    panel->spnBandHeight->selectAll();
    // The typed height is only committed by the Tab that follows.
    typeText(panel->spnBandHeight, QStringLiteral("33"));
    QTest::keyClick(panel->spnBandHeight, Qt::Key_Tab); // band height
    QCOMPARE(d.model().bands[1].height, 33.0);
    step("band height");
    // Queued before clickTool opens the dialog. It picks landscape, types a left margin of 4.5,
    // raises copies from 1 to 2 and presses OK.
    onModal([](QWidget *w) {
        auto *setup = qobject_cast<TfrmReportPageSetup *>(w);
        QVERIFY(setup);
        QTest::mouseClick(setup->rbLandscape, Qt::LeftButton);
        setup->spnLeft->selectAll();
        typeText(setup->spnLeft, QStringLiteral("4.5"));
        setup->spnCopies->setFocus();
        QTest::keyClick(setup->spnCopies, Qt::Key_Up);
        QTest::mouseClick(setup->btnOK, Qt::LeftButton);
    });
    clickTool(d, "actPageSetup");
    // Only the left margin changed; the other three keep 10.
    QCOMPARE(d.model().page.margins, QMarginsF(4.5, 10, 10, 10));
    QVERIFY(d.model().page.landscape);
    QCOMPARE(d.model().page.copies, 2);
    step("page setup");
    keyOn(d, {1, 0}, Qt::Key_Delete);
    step("delete");
    d.activateWindow(); // after the page setup dialog
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // If Ctrl+B opens a popup menu, two Downs and Return pick the entry that the checks below
    // expect to be a page header. Without a popup this does nothing.
    QTimer::singleShot(0, [] {
        QWidget *menu = QApplication::activePopupWidget();
        if (!menu)
            return;
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(&d, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(d.model().bands.size(), 4);
    // The new band goes in after the current band 0 and becomes the current band.
    QCOMPARE(d.model().bands[1].kind, BandKind::PageHeader); // after the first one
    QCOMPARE(d.scene()->currentBand(), 1);
    step("add band");
    // With a band selected and no object, Delete removes the band itself, here the original page
    // header.
    d.scene()->selectBand(0);
    d.view()->setFocus();
    QTest::keyClick(d.view(), Qt::Key_Delete);
    QCOMPARE(d.model().bands.size(), 3);
    step("remove band");

    // Each step added exactly one undo command, so the count is the number of states minus the
    // first.
    QCOMPARE(d.undoStack()->count(), states.size() - 1);
    // Walks back from the second-to-last state to the first, checking the whole model after each
    // undo.
    for (int i = states.size() - 2; i >= 0; --i) {
        d.undoStack()->undo();
        QCOMPARE(d.model(), states[i]);
    }
    // After undoing everything the XML equals the sample's, and the designer reports no
    // modification, so the clean state is the opening one.
    QCOMPARE(d.model().toXml(), sample().toXml());
    QVERIFY(!d.isModified());
    // Redo replays the same commands forward and must reproduce every recorded state in order.
    for (int i = 1; i < states.size(); ++i) {
        d.undoStack()->redo();
        QCOMPARE(d.model(), states[i]);
    }
    QVERIFY(prompts.done());
}

void TestReportDesigner::propertyEdits_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("object"); // -1: the band itself
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // "!" clicks a check box
    QTest::addColumn<QString>("written"); // in the stored XML
    QTest::newRow("left") << 1 << 0 << "spnLeft" << "12.5" << "<text name=\"品名\" x=\"12.5\" y=\"2\"";
    // Empty input only focuses and tabs away. The shown 0.25 must be written back unchanged and
    // must create no undo command.
    QTest::newRow("left left as shown") << 0 << 0 << "spnLeft" << "" << "<text name=\"单号\" x=\"0.25\"";
    // The spin box refuses digits that would pass its maximum, so of "100000" only "1000" is kept.
    QTest::newRow("width") << 1 << 0 << "spnWidth" << "100000" << "width=\"1000\" height=\"6\""; // 2000 at most
    // Expression brackets and the apostrophe are written verbatim as element text.
    QTest::newRow("text") << 1 << 0 << "edtText" << "共[Page]页 A'[B]" << ">共[Page]页 A'[B]</text>";
    QTest::newRow("size") << 0 << 0 << "spnFontSize" << "14.5" << "size=\"14.5\"";
    QTest::newRow("bold") << 0 << 0 << "chkBold" << "!" << "bold=\"1\"";
    QTest::newRow("grow") << 0 << 0 << "chkGrow" << "!" << "grow=\"1\"";
    QTest::newRow("format") << 0 << 0 << "cbFormat" << "#,##0.00" << "format=\"#,##0.00\"";
    QTest::newRow("border") << 0 << 0 << "spnBorder" << "0.35" << "border=\"0.35\"";
    QTest::newRow("pen") << 1 << 1 << "spnPen" << "0.5" << "pen=\"0.5\"";
    // This input ends up stored as a height of 1.
    QTest::newRow("band height") << 0 << -1 << "spnBandHeight" << "0.0001" << "<pageHeader name=\"页眉\" height=\"1\"";
    // The double quote in a band name is escaped as &quot; inside the attribute.
    QTest::newRow("band name") << 0 << -1 << "edtBandName" << "表头\"区" << "<pageHeader name=\"表头&quot;区\"";
    // Non-editable combos ignore the typed column and get one Up press instead.
    QTest::newRow("data source") << 1 << -1 << "cbDataSource" << "主表" << "dataSource=\"主表\"";
}

void TestReportDesigner::propertyEdits()
{
    QFETCH(int, band);
    QFETCH(int, object);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    Fixture f;
    OPEN_DESIGNER(d, f);
    // object −1 selects the band, so the panel shows band fields rather than object fields.
    if (object >= 0)
        d.scene()->selectObjects({{band, object}});
    else
        d.scene()->selectBand(band);
    auto *w = d.findChild<QWidget *>(field);
    // The field must be visible, meaning the panel shows it for this selection.
    QVERIFY(w && w->isVisible());
    w->setFocus();
    if (typed == QLatin1String("!")) {
        QTest::keyClick(w, Qt::Key_Space);
    } else if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable()) {
        QTest::keyClick(w, Qt::Key_Up); // 从表 → 主表
    } else if (!typed.isEmpty()) {
        // Spin boxes are cleared with selectAll and other editors with Ctrl+A, so the typed text
        // replaces the old value.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            spin->selectAll();
        else
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        typeText(w, typed);
    }
    // Tab moves focus away, which is when the panel commits the value to the model.
    QTest::keyClick(w, Qt::Key_Tab);
    const QString xml = QString::fromUtf8(d.model().toXml());
    QVERIFY2(xml.contains(written), qPrintable(xml));
    if (typed.isEmpty()) {
        QCOMPARE(d.undoStack()->count(), 0);
        return;
    }
    // A real edit creates exactly one command.
    QCOMPARE(d.undoStack()->count(), 1);
    // everything else as it was
    ReportTemplate back = d.model();
    d.undoStack()->undo();
    // Undoing that one command restores the sample exactly, which proves that the edit touched
    // nothing else.
    QCOMPARE(d.model(), sample());
    // The edited model must survive an XML round trip unchanged.
    QCOMPARE(ReportTemplate::fromXml(back.toXml()), back);
}

void TestReportDesigner::expressionDialog()
{
    Fixture f;
    ScriptedPrompter prompts;
    // The dialog is built on its own, from the schema of the sample and the fixture's data, with
    // "合计：" as its starting text.
    TfrmReportExpr dlg(design::schemaFor(sample(), f.data), QStringLiteral("合计："), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Follows the path one '/'-separated segment at a time, into the first child whose text
    // matches exactly. A segment with no match leaves the walk where it was. The leading space in
    // " 用户变量" is part of the item text.
    auto children = [&](const QString &path) {
        QTreeWidgetItem *item = dlg.tvNames->invisibleRootItem();
        for (const QString &part : path.split(QLatin1Char('/')))
            for (int i = 0; i < item->childCount(); ++i)
                if (item->child(i)->text(0) == part) {
                    item = item->child(i);
                    break;
                }
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        return out;
    };
    // Field lists follow the order of the fixture's datasets.
    QCOMPARE(children(QStringLiteral("主表")), (QStringList{QStringLiteral("BILLCODE"), QStringLiteral("CUSNAME")}));
    QCOMPARE(children(QStringLiteral("从表")), (QStringList{QStringLiteral("SPNAME"), QStringLiteral("SPMONEY")}));
    QCOMPARE(children(QStringLiteral("变量/ 用户变量")),
             (QStringList{QStringLiteral("SumRow"), QStringLiteral("RecordCount"), QStringLiteral("dBeginDate"), QStringLiteral("dEndDate")}));
    QCOMPARE(children(QStringLiteral("变量/ 公司信息")).size(), 9);
    QCOMPARE(children(QStringLiteral("内置")), (QStringList{QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Page"),
                                                          QStringLiteral("TotalPages"), QStringLiteral("Line"), QStringLiteral("Copy")}));
    QCOMPARE(children(QStringLiteral("函数")), (QStringList{QStringLiteral("IIF"), QStringLiteral("SUM"), QStringLiteral("SmallToBig"),
                                                          QStringLiteral("SmallToBig2")}));

    // without datasets the template's own fields are offered
    QCOMPARE(design::schemaFor(sample(), ReportData{}).masterFields, QStringList{QStringLiteral("BILLCODE")});

    // a double click puts a whole span at the end, a bare name inside an open bracket
    auto itemAt = [&](const QString &parent, int row) {
        QTreeWidgetItem *root = dlg.tvNames->invisibleRootItem();
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == parent)
                return root->child(i)->child(row);
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    // Scrolls first so the item's rect is on screen, then sends the press, release, double click
    // and release sequence of a real double click.
    auto doubleClick = [&](QTreeWidgetItem *item) {
        dlg.tvNames->scrollToItem(item);
        const QRect r = dlg.tvNames->visualItemRect(item);
        QWidget *vp = dlg.tvNames->viewport();
        mouse(vp, QEvent::MouseButtonPress, r.center(), Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, r.center(), Qt::NoButton);
        mouse(vp, QEvent::MouseButtonDblClick, r.center(), Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, r.center(), Qt::NoButton);
    };
    dlg.memText->moveCursor(QTextCursor::End);
    // With the cursor at the end, outside any bracket, row 2 of 函数 (SmallToBig) goes in as a whole
    // [SmallToBig()] span.
    doubleClick(itemAt(QStringLiteral("函数"), 2));
    QCOMPARE(dlg.text(), QStringLiteral("合计：[SmallToBig()]"));
    dlg.memText->moveCursor(QTextCursor::End);
    // From the end, one Left is before "]" and a second is before ")", so the cursor sits inside
    // the open bracket and the call's parentheses.
    dlg.memText->moveCursor(QTextCursor::Left);
    dlg.memText->moveCursor(QTextCursor::Left);
    // Inside a bracket, row 1 of 从表 (SPMONEY) goes in as a bare <从表."SPMONEY"> reference, not as a
    // new span.
    doubleClick(itemAt(QStringLiteral("从表"), 1));
    QCOMPARE(dlg.text(), QStringLiteral("合计：[SmallToBig(<从表.\"SPMONEY\">)]"));
    dlg.memText->moveCursor(QTextCursor::End);
    // Back at the end, outside brackets, SPNAME is appended as its own bracketed span.
    doubleClick(itemAt(QStringLiteral("从表"), 0));
    QCOMPARE(dlg.text(), QStringLiteral("合计：[SmallToBig(<从表.\"SPMONEY\">)][从表.\"SPNAME\"]"));
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // an unknown name is refused with its place, the dialog stays with the text
    dlg.setResult(0);
    dlg.show();
    dlg.memText->setPlainText(QStringLiteral("第一行\n[主表.\"BILLCODE\"] [主表.\"NOPE\"]"));
    prompts.expectStart(Prompter::Error, QStringLiteral("错误信息：第2行第"));
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    QVERIFY(prompts.done());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    QVERIFY(prompts.seen().last().text.contains(QStringLiteral("NOPE")));
}

void TestReportDesigner::saveWritesOnceAndRefusesUnknownNames()
{
    Fixture f;
    ScriptedPrompter prompts;
    // The trigger inserts one row per UPDATE on REPORTS, so updatesLogged() counts database
    // writes.
    f.dm->fdCon->exec(QStringLiteral("CREATE TABLE T_REPORT_UPDATES (N INTEGER)"));
    f.dm->fdCon->exec(QStringLiteral("CREATE TRIGGER T_REPORTS_AU FOR REPORTS AFTER UPDATE AS BEGIN INSERT INTO T_REPORT_UPDATES VALUES (1); END"));
    const QByteArray original = f.stored();
    OPEN_DESIGNER(d, f);
    auto *panel = d.findChild<DesignerPanel *>();

    // an unknown name: refused with its place, nothing stored
    d.scene()->selectObjects({{0, 0}});
    panel->edtText->setFocus();
    panel->edtText->selectAll();
    // BILLCOD is not among the master fields, so the save check must refuse it.
    typeText(panel->edtText, QStringLiteral("[主表.\"BILLCOD\"]"));
    QTest::keyClick(panel->edtText, Qt::Key_Tab);
    // The unknown name is accepted into the model; the refusal happens only at save.
    QVERIFY(d.isModified());
    prompts.expectStart(Prompter::Error, QStringLiteral("错误信息：页眉“页眉”的对象“单号”，第1行第"));
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(prompts.done());
    QVERIFY(prompts.seen().last().text.endsWith(QStringLiteral("列：未知的名称“主表.\"BILLCOD\"”")));
    // A refused save writes nothing: the bytes are unchanged and the trigger never fired.
    QCOMPARE(f.stored(), original);
    QCOMPARE(updatesLogged(), 0);

    // mended and saved: one update, the stored bytes are the model's
    d.scene()->selectObjects({{0, 0}});
    panel->edtText->setFocus();
    panel->edtText->selectAll();
    typeText(panel->edtText, QStringLiteral("[主表.\"CUSNAME\"]"));
    QTest::keyClick(panel->edtText, Qt::Key_Tab);
    d.view()->setFocus();
    // One Right moves the header text from 0.25 to 1, which the reloaded rect below confirms.
    QTest::keyClick(d.view(), Qt::Key_Right);
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    // Two edits and one save give exactly one UPDATE.
    QCOMPARE(updatesLogged(), 1);
    QVERIFY(!d.isModified());
    QVERIFY(d.saved());
    QCOMPARE(f.stored(), d.model().toXml());
    const ReportTemplate reloaded = ReportStore(*f.dm->fdCon).load(kName);
    QCOMPARE(reloaded, d.model());
    QCOMPARE(reloaded.bands[0].objects[0].rect, QRectF(1, 0, 80, 6));
    // saving again without a change writes nothing
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(updatesLogged(), 1);
    QVERIFY(prompts.done());
}

void TestReportDesigner::closeAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("stored");
    // answer is the index of the chosen button in the close question, and −1 stands for dismissing
    // the box. closed and stored say whether the designer should be hidden and the change written.
    QTest::newRow("保存") << 0 << true << true;
    QTest::newRow("不保存") << 1 << true << false;
    QTest::newRow("取消") << 2 << false << false;
    QTest::newRow("box closed") << -1 << false << false;
}

void TestReportDesigner::closeAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, stored);
    Fixture f;
    ScriptedPrompter prompts;
    const QByteArray original = f.stored();
    OPEN_DESIGNER(d, f);
    // Moving the name text marks the designer modified, so the close will ask.
    keyOn(d, {1, 0}, Qt::Key_Down);
    const ReportTemplate changed = d.model();
    prompts.expectChoice(QStringLiteral("报表格式已修改，是否保存？"), answer);
    // Escape closes the designer, which triggers the queued question.
    QTest::keyClick(d.view(), Qt::Key_Escape);
    QVERIFY(prompts.done());
    QCOMPARE(d.isVisible(), !closed);
    QCOMPARE(f.stored(), stored ? changed.toXml() : original);
    // The model keeps the change whichever answer is given, including when the window closed.
    QCOMPARE(d.model(), changed);
    if (!closed) {
        // without changes it closes without asking
        d.undoStack()->undo();
        QTest::keyClick(d.view(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());
    }
}

void TestReportDesigner::failedSaveKeepsChanges()
{
    Fixture f;
    ScriptedPrompter prompts;
    OPEN_DESIGNER(d, f);
    // Moves the line so that there is something to save.
    keyOn(d, {1, 1}, Qt::Key_Left);
    const ReportTemplate changed = d.model();
    // another workstation deletes the template meanwhile
    auto peer = PeerConnection(f.dm.get());
    peer->exec(QStringLiteral("DELETE FROM REPORTS WHERE REPORTNAME = :n"), {{QStringLiteral("n"), kName}});
    // Order matters: the Ctrl+S save error, then the close question answered with 0 (save), then
    // the same error from that second save.
    prompts.expect(Prompter::Error, QStringLiteral("保存失败：报表格式不存在：") + kName);
    prompts.expectChoice(QStringLiteral("报表格式已修改，是否保存？"), 0);
    prompts.expect(Prompter::Error, QStringLiteral("保存失败：报表格式不存在：") + kName);
    QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(d.view(), Qt::Key_Escape); // 保存 fails again: the designer stays
    QVERIFY(prompts.done());
    QVERIFY(d.isVisible());
    QVERIFY(d.isModified());
    QCOMPARE(d.model(), changed);
    // A failed save does not create the missing row.
    QVERIFY(!ReportStore(*f.dm->fdCon).exists(kName));

    // a name that is not stored opens nothing
    prompts.expect(Prompter::Error, QStringLiteral("载入报表数据出错：报表格式不存在：") + kName);
    // The static entry point shows the load error and returns false for a name with no stored
    // template.
    QVERIFY(!TfrmReportDesigner::Design(nullptr, *f.dm->fdCon, kName, f.data));
    QVERIFY(prompts.done());
}

void TestReportDesigner::opensTheDefaultDeliveryBill()
{
    Fixture f;
    // Opens a name that the fixture does not insert.
    TfrmReportDesigner d(*f.dm->fdCon, QStringLiteral("送货单"), f.data);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const ReportTemplate &t = d.model();
    QCOMPARE(t.bands.size(), 7); // title, page header, column header, lines, blank lines, summary, page footer
    int objects = 0;
    for (const ReportBand &b : t.bands)
        objects += b.objects.size();
    // The scene holds one item per band plus one per object and nothing more while no object is
    // selected.
    QCOMPARE(d.scene()->items().size(), t.bands.size() + objects);
    d.scene()->selectObjects({{0, 1}});
    auto *panel = d.findChild<DesignerPanel *>();
    QCOMPARE(panel->edtText->text(), QStringLiteral("送  货  单"));
    // the property panel fits its column
    auto *scroll = d.findChild<QWidget *>(QStringLiteral("sbProperties"));
    // The panel's minimum width must fit inside its scroll area's width.
    QVERIFY(panel->minimumSizeHint().width() <= scroll->width());
    // LANHE_DESIGNER_LOOK=ms keeps it on the screen for a look
    if (const int ms = qEnvironmentVariableIntValue("LANHE_DESIGNER_LOOK"))
        QTest::qWait(ms);
}

void TestReportDesigner::previewShowsTheDataAndRefusesUnknownNames()
{
    Fixture f;
    ScriptedPrompter prompts;
    OPEN_DESIGNER(d, f);
    // the unsaved model over the caller's data
    keyOn(d, {1, 0}, Qt::Key_Right);
    QStringList texts;
    QRectF nameBox;
    // Collects the joined lines of every text box on the first page and keeps the rect of the box
    // whose first line is the detail row's 螺丝.
    onModal([&](QWidget *w) {
        auto *preview = w->findChild<ReportPreview *>();
        QVERIFY(preview);
        QCOMPARE(preview->pageCount(), 1);
        QCOMPARE(preview->document().pages[0].size, QSizeF(241, 140));
        for (const Primitive &p : preview->document().pages[0].items)
            if (const auto *box = std::get_if<TextBox>(&p)) {
                texts << box->lines.join(QString());
                if (box->lines.value(0) == QStringLiteral("螺丝"))
                    nameBox = box->rect;
            }
        w->close();
    });
    // F5 opens the preview modally; the queued lambda inspects it and closes it.
    QTest::keyClick(&d, Qt::Key_F5);
    QVERIFY2(texts.contains(QStringLiteral("单据编号：XS.20260101-00001")), qPrintable(texts.join(QLatin1Char('|'))));
    // 10 mm margin + 11 mm, below the 10 mm page header
    QCOMPARE(nameBox.topLeft(), QPointF(21, 22));

    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.scene()->selectObjects({{0, 0}});
    auto *panel = d.findChild<DesignerPanel *>();
    panel->edtText->setFocus();
    panel->edtText->selectAll();
    // The misspelt variable sits right after "[", which is why the message below names column 2.
    typeText(panel->edtText, QStringLiteral("[CompanyNam]"));
    QTest::keyClick(panel->edtText, Qt::Key_Tab);
    prompts.expectStart(Prompter::Error, QStringLiteral("错误信息：页眉“页眉”的对象“单号”，第1行第2列：未知的名称“CompanyNam”"));
    QTest::keyClick(&d, Qt::Key_F5);
    QVERIFY(prompts.done());
    // When the check fails, no preview dialog is left open.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestReportDesigner::insertImage()
{
    Fixture f;
    ScriptedPrompter prompts;
    QTemporaryDir dir;
    // A 40 × 20 pixel picture, which the checks below expect to be placed as a 20 × 20 mm rect at
    // the band's top left.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("标志.png"));
    QVERIFY(img.save(png));
    // Has a .png name but text content, so the picture is judged by its content, not its
    // extension.
    const QString fake = dir.filePath(QStringLiteral("假的.png"));
    QFile text(fake);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    OPEN_DESIGNER(d, f);
    d.scene()->selectBand(1);

    // The expectations are chained: the file dialog returns the fake path, and then the warning
    // follows.
    prompts.expectOpenFile(fake).expect(Prompter::Warn, QStringLiteral("不是有效的图片文件。"));
    clickTool(d, "actImage");
    // An empty path stands for a cancelled dialog: no warning and no undo command.
    prompts.expectOpenFile(QString()); // cancelled
    clickTool(d, "actImage");
    QVERIFY(prompts.done());
    QCOMPARE(d.undoStack()->count(), 0);

    prompts.expectOpenFile(png);
    clickTool(d, "actImage");
    QVERIFY(prompts.done());
    QFile f2(png);
    QVERIFY(f2.open(QIODevice::ReadOnly));
    const ReportObject &o = d.model().bands[1].objects.last();
    QCOMPARE(o.kind, ObjectKind::Image);
    // The object keeps the file's raw bytes, not a re-encoded picture.
    QCOMPARE(o.image, f2.readAll());
    QCOMPARE(o.rect, QRectF(0, 0, 20, 20));
    QCOMPARE(ReportTemplate::fromXml(d.model().toXml()), d.model());
}

void TestReportDesigner::pageSetupDialog_data()
{
    QTest::addColumn<int>("paper"); // -1: none chosen
    QTest::addColumn<QString>("width"); // typed, empty: untouched
    QTest::addColumn<QSizeF>("result");
    QTest::addColumn<QString>("shown");
    // An untouched dialog keeps the fractional size exactly and shows the custom entry.
    QTest::newRow("untouched keeps 241.25") << -1 << "" << QSizeF(241.25, 139.95) << "自定义";
    QTest::newRow("A5") << 1 << "" << QSizeF(148, 210) << "A5 (148 × 210 mm)";
    // Picking continuous paper replaces 241.25 × 139.95 with its own 241 × 140.
    QTest::newRow("continuous") << 4 << "" << QSizeF(241, 140) << "连续纸 241 × 140 mm";
    // Only the width changes, so the size matches no preset and the combo stays on the custom
    // entry.
    QTest::newRow("typed to a known size") << -1 << "210" << QSizeF(210, 139.95) << "自定义";
    // As with the property width, digits past the maximum are refused, leaving 1000.
    QTest::newRow("typed beyond the range") << -1 << "100000" << QSizeF(1000, 139.95) << "自定义";
}

void TestReportDesigner::pageSetupDialog()
{
    QFETCH(int, paper);
    QFETCH(QString, width);
    QFETCH(QSizeF, result);
    QFETCH(QString, shown);
    ReportPage page;
    page.paper = QSizeF(241.25, 139.95);
    page.printerName = QStringLiteral("票据打印机");
    TfrmReportPageSetup dlg(page);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    if (paper >= 0) {
        dlg.cbPaper->setFocus();
        // Home goes to the first entry, and each Down then moves one paper further, so paper is an
        // index into the combo.
        QTest::keyClick(dlg.cbPaper, Qt::Key_Home);
        for (int i = 0; i < paper; ++i)
            QTest::keyClick(dlg.cbPaper, Qt::Key_Down);
    }
    if (!width.isEmpty()) {
        dlg.spnWidth->setFocus();
        dlg.spnWidth->selectAll();
        typeText(dlg.spnWidth, width);
        QTest::keyClick(dlg.spnWidth, Qt::Key_Tab);
    }
    QCOMPARE(dlg.cbPaper->currentText(), shown);
    QCOMPARE(dlg.page().paper, result);
    // The printer name and the margins must pass through the dialog untouched.
    QCOMPARE(dlg.page().printerName, page.printerName);
    QCOMPARE(dlg.page().margins, page.margins);
}

LANHE_TEST_CLASS(TestReportDesigner)
#include "tst_designer.moc"
