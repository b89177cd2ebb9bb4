// SPDX-License-Identifier: MIT
// The editor's "Shape or formula..." dialog driven through its window: the values it writes
// to the memory and to a signal are the library's and tg5740ctl's, a formula's errors keep
// "OK" disabled, and the preview follows the fields after a pause.
#include "core/app_state.h"
#include "core/busy.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor/shape_dialog.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/waveform_csv.h"
#include "waveshape/wave_request.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

using AddressValues = QList<QPair<int, int>>;

namespace {
int Before(int a)
{
    return (a * 7) % 300 - 150;
}

// Replaces a field's text by typing, as a person does: click into it, select all, type.
void TypeInto(QWidget* field, const QString& text)
{
    ClickThroughWindow(field);
    QTest::keyClick(WindowOf(field), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(WindowOf(field), Qt::Key_Delete);
    for (const QChar c : text) {
        QTest::keyClick(WindowOf(field), c.toLatin1());
    }
}

// Picks an entry of the shape box from the keyboard: Home, then Down to it.
void ChooseKind(ShapeDialog* d, int index)
{
    auto* kind = d->findChild<QComboBox*>(QStringLiteral("shapeKind"));
    kind->setFocus(Qt::TabFocusReason);
    QTest::keyClick(WindowOf(kind), Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(WindowOf(kind), Qt::Key_Down);
    }
}

QPushButton* OkButton(ShapeDialog* d)
{
    return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

QString ErrorShown(ShapeDialog* d)
{
    return d->findChild<QLabel*>(QStringLiteral("formulaError"))->text();
}

// The values of a table's rows, in address order.
std::vector<std::int16_t> Values(const AddressValues& rows)
{
    std::vector<std::int16_t> v;
    for (const auto& [a, value] : rows) {
        v.push_back(static_cast<std::int16_t>(value));
    }
    return v;
}
} // namespace

class TestShapeDialog : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void memoryTakesWhatTheCliWrites();
    void shownRangeWithHeldValues();
    void formulaErrorsKeepOkDisabled();
    void signalGetsAPointAtEveryAddress();
    void previewFollowsAfterAPause();

private:
    EditorWindow* openEditor();
    ShapeDialog* openDialog(EditorWindow* e);
    void pressOk(ShapeDialog* d);
    QByteArray ctlCsv(const QStringList& args);
};

void TestShapeDialog::init()
{
    QVERIFY(start());
    showMainWindow();
}

void TestShapeDialog::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestShapeDialog::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(Before(a));
    }
    return Exposed(triggerEditor("wave.set"));
}

ShapeDialog* TestShapeDialog::openDialog(EditorWindow* e)
{
    e->findChild<QAction*>(QStringLiteral("mnushape"))->trigger();
    ShapeDialog* d = e->findChild<ShapeDialog*>();
    if (d == nullptr || !QTest::qWaitForWindowExposed(d)) {
        return nullptr;
    }
    return d;
}

void TestShapeDialog::pressOk(ShapeDialog* d)
{
    QPointer<ShapeDialog> open(d);
    ClickThroughWindow(OkButton(d));
    QTRY_VERIFY(open.isNull() || !open->isVisible());
}

QByteArray TestShapeDialog::ctlCsv(const QStringList& args)
{
    const CtlRun r = RunCtl(m_dir->path(), QStringLiteral("/nonexistent/tty"),
                            QStringList{"--quiet", "memory", "generate"} + args);
    return r.status == 0 ? r.out.toUtf8() : QByteArray();
}

void TestShapeDialog::memoryTakesWhatTheCliWrites()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);

    // A square of 25 % duty over the 4K memory.
    ShapeDialog* d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, static_cast<int>(Shape::Square));
    TypeInto(d->findChild<QDoubleSpinBox*>(QStringLiteral("param_duty")), QStringLiteral("25"));
    TypeInto(d->findChild<QDoubleSpinBox*>(QStringLiteral("param_cycles")), QStringLiteral("3"));
    pressOk(d);
    AddressValues rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), kArb4StoredPoints);
    QCOMPARE(ValueAt(rows, 0), 2047);
    QCOMPARE(ValueAt(rows, 341), 2047); // 4096 / 3 addresses a cycle, a quarter of it high
    QCOMPARE(ValueAt(rows, 342), -2047);
    QCOMPARE(WriteWaveformCsv(Values(rows)), ctlCsv({"4k", "square", "duty=25", "cycles=3"}));
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("Square written to 0..4095; 0 point(s) held to -2047..+2047"));
    // The program's memory follows the table.
    QCOMPARE(App().Arb4Points[342], -2047);

    // Gaussian noise of one seed.
    d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, static_cast<int>(Shape::Noise));
    TypeInto(d->findChild<QDoubleSpinBox*>(QStringLiteral("param_seed")), QStringLiteral("99"));
    auto* distribution = d->findChild<QComboBox*>(QStringLiteral("param_distribution"));
    distribution->setFocus(Qt::TabFocusReason);
    QTest::keyClick(WindowOf(distribution), Qt::Key_Down);
    pressOk(d);
    QCOMPARE(WriteWaveformCsv(Values(TableRows(path("wave.set"), QStringLiteral("ARB4")))),
             ctlCsv({"4k", "noise", "seed=99", "distribution=gaussian"}));

    // A formula over the 16K memory.
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, kShapeCount);
    TypeInto(d->findChild<QLineEdit*>(QStringLiteral("formula")),
             QStringLiteral("1500*sin(2*pi*x*5) + n/16"));
    pressOk(d);
    rows = TableRows(path("wave.set"), QStringLiteral("ARB16"));
    QCOMPARE(rows.size(), kArb16StoredPoints);
    QCOMPARE(WriteWaveformCsv(Values(rows)),
             ctlCsv({"16k", "--formula", "1500*sin(2*pi*x*5) + n/16"}));
}

void TestShapeDialog::shownRangeWithHeldValues()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    ShownEditorState().ViewStart = 1000;
    ShownEditorState().ViewEnd = 2000;
    e->RedrawEditor();
    ShapeDialog* d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, kShapeCount);
    TypeInto(d->findChild<QLineEdit*>(QStringLiteral("formula")), QStringLiteral("3000*x - 500"));
    ClickThroughWindow(d->findChild<QRadioButton*>(QStringLiteral("rangeShown")));
    pressOk(d);
    const AddressValues rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    // Only 1000..2000 changed: 1001 addresses, x = k / 1001 there.
    QCOMPARE(ValueAt(rows, 999), Before(999));
    QCOMPARE(ValueAt(rows, 1000), -500);
    QCOMPARE(ValueAt(rows, 1500), static_cast<int>(std::nearbyint(3000.0 * 500 / 1001 - 500)));
    QCOMPARE(ValueAt(rows, 2000), 2047);
    QCOMPARE(ValueAt(rows, 2001), Before(2001));
    // 3000 k / 1001 - 500 > 2047.5 from k = 851 on: 150 values held.
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("Formula written to 1000..2000; 150 point(s) held to -2047..+2047"));
}

void TestShapeDialog::formulaErrorsKeepOkDisabled()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const AddressValues before = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    ShapeDialog* d = openDialog(e);
    QVERIFY(d != nullptr);
    QVERIFY(OkButton(d)->isEnabled()); // the sine of the defaults
    ChooseKind(d, kShapeCount);
    auto* formula = d->findChild<QLineEdit*>(QStringLiteral("formula"));

    // An unknown name: muparser's message, and the caret under the name's position.
    TypeInto(formula, QStringLiteral("2047*sin(y)"));
    QTRY_VERIFY(!OkButton(d)->isEnabled());
    QVERIFY2(ErrorShown(d).contains(QStringLiteral("Unexpected token &quot;y&quot; found at "
                                                   "position 9")),
             qPrintable(ErrorShown(d)));
    QVERIFY(ErrorShown(d).contains(QStringLiteral("&nbsp;").repeated(9) + u'^'));

    // Mended: "OK" again, the message gone.
    QTest::keyClick(WindowOf(formula), Qt::Key_End);
    QTest::keyClick(WindowOf(formula), Qt::Key_Backspace);
    QTest::keyClick(WindowOf(formula), Qt::Key_Backspace);
    for (const char c : QByteArray("x)")) {
        QTest::keyClick(WindowOf(formula), c);
    }
    QTRY_VERIFY(OkButton(d)->isEnabled());
    QVERIFY(ErrorShown(d).isEmpty());

    // Broken again and "OK" at once, before the preview's pause has run out: the dialog
    // stays and nothing is written.
    QTest::keyClick(WindowOf(formula), Qt::Key_Backspace);
    QVERIFY(OkButton(d)->isEnabled());
    ClickThroughWindow(OkButton(d));
    QVERIFY(d->isVisible());
    QVERIFY(!OkButton(d)->isEnabled());
    QVERIFY(ErrorShown(d).contains(QStringLiteral("parenthesis")));
    QVERIFY(ErrorShown(d).contains(u'^'));

    // Cancel writes nothing either.
    ClickThroughWindow(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    QTRY_VERIFY(e->findChild<ShapeDialog*>() == nullptr);
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), before);
}

void TestShapeDialog::signalGetsAPointAtEveryAddress()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    ClickThroughWindow(e->editModeGroup()->button(1));
    QVERIFY(e->editingSignal());
    ShownEditorState().ViewStart = 100;
    ShownEditorState().ViewEnd = 140;
    e->RedrawEditor();

    ShapeDialog* d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, static_cast<int>(Shape::Dc));
    TypeInto(d->findChild<QDoubleSpinBox*>(QStringLiteral("param_amplitude")),
             QStringLiteral("500"));
    ClickThroughWindow(d->findChild<QRadioButton*>(QStringLiteral("rangeShown")));
    pressOk(d);
    AddressValues expected{{0, 0}};
    for (int a = 100; a <= 140; ++a) {
        expected.append({a, 500});
    }
    expected.append({4095, 0});
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")), expected);
    // The settings file's memory is not the signal.
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 120), Before(120));

    // The whole 16K signal ends at 16384: a point at each of its 16385 addresses, the same
    // values the library computes for that range.
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    d = openDialog(e);
    QVERIFY(d != nullptr);
    ChooseKind(d, static_cast<int>(Shape::Triangle));
    pressOk(d);
    const AddressValues rows = TableRows(path("sig.con"), QStringLiteral("ARB16"));
    QCOMPARE(rows.size(), kArb16SentPoints);
    QCOMPARE(Values(rows), GenerateShape(ShapeSettings(Shape::Triangle), {0, 16385}).values);
}

void TestShapeDialog::previewFollowsAfterAPause()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    ShownEditorState().ViewStart = 0;
    ShownEditorState().ViewEnd = 4095;
    ShapeDialog* d = openDialog(e);
    QVERIFY(d != nullptr);
    auto* preview = d->findChild<EditorCanvas*>(QStringLiteral("preview"));
    const auto curveAt = [preview](int adr, int value) {
        return preview->image().pixelColor(preview->imagePixel(QPointF(adr, value))) ==
               QColor(Qt::black);
    };
    // The sine of the defaults: 2047 sin(pi / 4) at an eighth of the memory.
    QVERIFY(curveAt(512, 1447));
    QVERIFY(!curveAt(512, 707));

    TypeInto(d->findChild<QDoubleSpinBox*>(QStringLiteral("param_amplitude")),
             QStringLiteral("1000"));
    // Drawn once typing pauses, not at each key.
    QVERIFY(curveAt(512, 1447));
    QTRY_VERIFY(curveAt(512, 707));
    QVERIFY(!curveAt(512, 1447));
    ClickThroughWindow(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
}

QTEST_MAIN(TestShapeDialog)
#include "test_shape_dialog.moc"
