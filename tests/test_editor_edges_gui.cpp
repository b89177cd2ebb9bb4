// SPDX-License-Identifier: MIT
// The editor window at the edges of its ranges, driven through the window system: short
// lines, the fit of a long copy, windows after a size switch, drags past the strip's end and
// point entry texts that hold no number.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
constexpr quint32 kSeed = 2020;
constexpr int kLinePairs = 60;

int Round(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(WindowOf(w), button, {}, InWindow(w, pos));
}

void ClickButton(QAbstractButton* b)
{
    Click(b, QPoint(6, b->height() / 2));
}

void Keys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(WindowOf(w), c.toLatin1());
    }
}

// Focus on a box, its text replaced by typed keys.
void Type(QLineEdit* box, const QString& text)
{
    Click(box, QPoint(box->width() / 2, box->height() / 2));
    QTest::keyClick(WindowOf(box), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(WindowOf(box), Qt::Key_Backspace);
    Keys(box, text);
}

void Enter(QWidget* w)
{
    QTest::keyClick(WindowOf(w), Qt::Key_Return);
}
} // namespace

class TestEditorEdgesGui : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortLinesStayOnTheLine();
    void fitOfALongCopy();
    void windowAfterTheSwitchTo4k();
    void stripDragPastTheEnd();
    void pointEntryWithoutANumber();
    void clicksOnTheTopAndBottomEdge_data();
    void clicksOnTheTopAndBottomEdge();

private:
    EditorWindow* openEditor();
    EditorWindow* editor() const { return m_window->editor(); }
    void showWindow(int start, int end);
    void chooseSize(bool small);
};

void TestEditorEdgesGui::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

void TestEditorEdgesGui::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditorEdgesGui::openEditor()
{
    for (int a = 0; a < kArb16Size; ++a) {
        if (a < kArb4Size) {
            App().Arb4Points[static_cast<std::size_t>(a)] =
                static_cast<std::int16_t>(a % 200 - 100);
        }
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 1000);
    }
    triggerEditor("wave.set");
    EditorWindow* e = editor();
    if (e == nullptr || !QTest::qWaitForWindowExposed(e)) {
        return nullptr;
    }
    e->activateWindow();
    if (!QTest::qWaitForWindowActive(e)) {
        return nullptr;
    }
    e->RedrawEditor();
    return e;
}

void TestEditorEdgesGui::showWindow(int start, int end)
{
    ShownEditorState().ViewStart = static_cast<std::int16_t>(start);
    ShownEditorState().ViewEnd = static_cast<std::int16_t>(end);
    editor()->RedrawEditor();
}

void TestEditorEdgesGui::chooseSize(bool small)
{
    editor()
        ->findChild<QAction*>(small ? QStringLiteral("mnu4ksig") : QStringLiteral("mnu16ksig"))
        ->trigger();
}

void TestEditorEdgesGui::shortLinesStayOnTheLine()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    QRandomGenerator random(kSeed);
    QList<QPair<int, int>> before = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    for (int i = 0; i < kLinePairs; ++i) {
        // Small windows, where a pixel is a fraction of an address, and larger ones.
        const int width = i % 2 == 0 ? random.bounded(40, 120) : random.bounded(120, 3000);
        const int start = random.bounded(0, 4095 - width + 1);
        showWindow(start, start + width);
        // Whole pixels that lie inside the window, where the line pen takes clicks.
        const QSizeF size(canvas->size());
        const QPoint left(
            static_cast<int>(std::ceil(canvas->scale().toPixels(QPointF(start, 0), size).x())), 0);
        const QPoint right(static_cast<int>(std::floor(
                               canvas->scale().toPixels(QPointF(start + width, 0), size).x())),
                           0);
        const int top = CanvasPixel(canvas, QPointF(0, 2047)).y() + 1;
        const int bottom = CanvasPixel(canvas, QPointF(0, -2047)).y() - 1;
        const QPoint first(random.bounded(left.x(), right.x() + 1), random.bounded(top, bottom));
        QPoint second(random.bounded(left.x(), right.x() + 1), random.bounded(top, bottom));
        if (i % 4 < 2) {
            // Two clicks a few pixels apart, often less than an address.
            second = QPoint(std::clamp(first.x() + random.bounded(-3, 4), left.x(), right.x()),
                            i % 8 == 0 ? first.y() : second.y());
        }
        Click(canvas, first);
        QTest::mouseMove(WindowOf(canvas), InWindow(canvas, second));
        Click(canvas, second);
        QVERIFY(!ShownEditorState().LinePending);

        const QPointF u1 = canvas->userAt(first);
        const QPointF u2 = canvas->userAt(second);
        const bool firstIsFrom = Round(u1.x()) <= Round(u2.x());
        const int from = std::min(Round(u1.x()), Round(u2.x()));
        const int to = std::max(Round(u1.x()), Round(u2.x()));
        const double yFrom = firstIsFrom ? u1.y() : u2.y();
        const double yTo = firstIsFrom ? u2.y() : u1.y();
        const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
        QCOMPARE(rows.size(), 4096);
        for (int a = 0; a < 4096; ++a) {
            const int v = rows.at(a).second;
            const QString context = QStringLiteral("pair %1, (%2, %3) (%4, %5), address %6: %7")
                                        .arg(i)
                                        .arg(u1.x(), 0, 'f', 3)
                                        .arg(u1.y(), 0, 'f', 3)
                                        .arg(u2.x(), 0, 'f', 3)
                                        .arg(u2.y(), 0, 'f', 3)
                                        .arg(a)
                                        .arg(v);
            if (a < from || a > to) {
                QVERIFY2(v == before.at(a).second, qPrintable(context));
                continue;
            }
            QVERIFY2(-2047 <= v && v <= 2047, qPrintable(context));
            QVERIFY2(Round(std::min(yFrom, yTo)) <= v && v <= Round(std::max(yFrom, yTo)),
                     qPrintable(context));
            const double exact =
                to == from ? yFrom : yFrom + (yTo - yFrom) * (a - from) / (to - from);
            QVERIFY2(std::fabs(v - exact) <= 0.5 + 1e-9, qPrintable(context));
        }
        before = rows;
    }
}

void TestEditorEdgesGui::fitOfALongCopy()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    chooseSize(false);
    showWindow(0, 16384);
    ClickButton(e->penGroup()->button(2));
    // A copy of the whole 16K memory, dragged from the left margin to the right one.
    const QPoint from = InWindow(canvas, QPoint(1, canvas->height() / 2));
    const QPoint to = InWindow(canvas, QPoint(canvas->width() - 2, canvas->height() / 2));
    QWindow* window = WindowOf(canvas);
    // (A move to where the button went down is no move: the first one goes elsewhere.)
    QTest::mousePress(window, Qt::LeftButton, {}, from + QPoint(1, 0));
    QTest::mouseMove(window, from);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    QTest::mouseMove(window, to - QPoint(1, 0));
    QCOMPARE(ShownEditorCopy().CopyStart, 0);
    QCOMPARE(ShownEditorCopy().CopyEnd, 16384);

    chooseSize(true);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("fit.con"));
    ClickButton(e->findChild<QPushButton*>(QStringLiteral("opFit")));
    QVERIFY(e->editingSignal());
    const QList<QPair<int, int>> rows = TableRows(path("fit.con"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    for (int a = 0; a < 4096; ++a) {
        QCOMPARE(rows.at(a).first, a);
    }
    // Each address takes the first copied value that lands there.
    const auto firstOn = [](int a) {
        int k = 0;
        while (Round(k * 4095.0 / 16384) != a) {
            ++k;
        }
        return App().Arb16Points[static_cast<std::size_t>(k)];
    };
    for (const int a : {1, 2, 2048, 4094, 4095}) {
        QCOMPARE(rows.at(a).second, firstOn(a));
    }
}

void TestEditorEdgesGui::windowAfterTheSwitchTo4k()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    chooseSize(false);
    EditorCanvas* strip = e->picture1();
    QWindow* window = WindowOf(strip);
    const int y = strip->height() / 2;
    // Over the whole strip, past its right end and back.
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(strip, QPoint(0, y)));
    QTest::mouseMove(window, InWindow(strip, QPoint(1, y)));
    QTest::mouseMove(window, InWindow(strip, QPoint(strip->width() + 2, y)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(strip, QPoint(strip->width() + 2, y)));
    const EditorState& ed = ShownEditorState();
    QCOMPARE(ed.ViewStart, 0);
    QVERIFY(ed.ViewEnd > 16000);
    e->Timer1_Timer();

    chooseSize(true);
    QCOMPARE(ed.ViewStart, 0);
    QCOMPARE(ed.ViewEnd, 4095);
    EditorCanvas* canvas = e->picture2();
    QCOMPARE(canvas->scale(), CanvasScale(0, 4095, ViewMarginFor(0, 4095)));
    // A right click inside keeps it; the readout stays inside the range.
    Click(canvas, CanvasPixel(canvas, QPointF(2000, 0)), Qt::RightButton);
    QCOMPARE(ed.ViewStart, 0);
    QCOMPARE(ed.ViewEnd, 4095);
    QTest::mouseMove(WindowOf(canvas), InWindow(canvas, QPoint(1, canvas->height() / 2)));
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corint0"))->text(), QStringLiteral("X= 0"));
}

void TestEditorEdgesGui::stripDragPastTheEnd()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    chooseSize(false);
    e->resize(e->minimumSize());
    QTRY_COMPARE(e->size(), e->minimumSize());
    e->RedrawEditor();
    EditorCanvas* strip = e->picture1();
    QWindow* window = WindowOf(strip);
    const int y = strip->height() / 4;
    const QPoint start = CanvasPixel(strip, QPointF(10000, 0));
    const QPoint beyond(start.x() + 2 * strip->width() + (strip->width() - start.x()), y);
    const QPoint left = strip->imagePixel(QPointF(5000, 1500));
    const QColor leftColour = strip->image().pixelColor(left);
    const QPoint right = strip->imagePixel(QPointF(16000, 1500));
    const QColor rightColour = strip->image().pixelColor(right);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside target window")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("outside target window")));
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(strip, QPoint(start.x() - 1, y)));
    QTest::mouseMove(window, InWindow(strip, QPoint(start.x(), y)));
    QTest::mouseMove(window, InWindow(strip, beyond));
    const EditorState& ed = ShownEditorState();
    // The selection starts at the press.
    const int dragStart = Round(strip->userAt(QPointF(start.x() - 1, y)).x());
    QCOMPARE(ed.ZoomDragStart, dragStart);
    QCOMPARE(ed.ZoomDragEnd, 16384);
    // The band runs from the start to the strip's end, nothing of it left of the start.
    QCOMPARE(strip->image().pixelColor(left), leftColour);
    QVERIFY(strip->image().pixelColor(right) != rightColour);
    // Released beyond the strip: the window ends at the strip's end.
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(strip, beyond));
    QCOMPARE(ed.ViewStart, dragStart);
    QCOMPARE(ed.ViewEnd, 16384);
}

void TestEditorEdgesGui::pointEntryWithoutANumber()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* address = e->findChild<QLineEdit*>(QStringLiteral("Text1_0"));
    auto* value = e->findChild<QLineEdit*>(QStringLiteral("Text1_1"));
    const auto memory = [this](int a) {
        return ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), a);
    };
    // "1234-" is the address 1234, "5-" the value 5.
    Type(address, QStringLiteral("1234-"));
    Enter(address);
    QCOMPARE(address->text(), QStringLiteral("1234-"));
    QCOMPARE(QApplication::focusWidget(), value);
    Type(value, QStringLiteral("500"));
    Enter(value);
    QCOMPARE(memory(1234), 500);
    QCOMPARE(memory(0), -100);
    Type(value, QStringLiteral("5-"));
    Enter(value);
    QCOMPARE(memory(1234), 5);

    // Without a number nothing is written, and the box shows its text before the edit.
    Type(value, QStringLiteral("-"));
    Enter(value);
    QCOMPARE(value->text(), QStringLiteral("5-"));
    QCOMPARE(memory(1234), 5);
    Type(address, QStringLiteral("--"));
    Type(value, QStringLiteral("9"));
    Enter(value);
    QCOMPARE(address->text(), QStringLiteral("1234-"));
    QCOMPARE(memory(1234), 5);
    QCOMPARE(memory(0), -100);
    Type(address, QStringLiteral("-"));
    Enter(address);
    QCOMPARE(address->text(), QStringLiteral("1234-"));

    // A paste and a drop bring in only digits and minus signs.
    QGuiApplication::clipboard()->setText(QStringLiteral("x7y"));
    Type(value, QString());
    QTest::keyClick(WindowOf(value), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(value->text(), QStringLiteral("7"));
    QMimeData mime;
    mime.setText(QStringLiteral("-1.5 e"));
    // (QTest has no drags through the window system: the box gets the drag's events.)
    const QPoint dropAt(value->width() - 2, value->height() / 2);
    QDragEnterEvent enter(dropAt, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(value, &enter);
    QDragMoveEvent move(dropAt, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(value, &move);
    QDropEvent drop(dropAt, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(value, &drop);
    QCOMPARE(value->text(), QStringLiteral("7-15"));
    // The program's own texts keep their blank.
    Type(value, QStringLiteral("3000"));
    Enter(value);
    QCOMPARE(value->text(), QStringLiteral(" 2047"));
    QCOMPARE(memory(1234), 2047);
}

void TestEditorEdgesGui::clicksOnTheTopAndBottomEdge_data()
{
    QTest::addColumn<bool>("signal"); // "Edit signal", else "Edit memory"
    QTest::newRow("Edit memory") << false;
    QTest::newRow("Edit signal") << true;
}

void TestEditorEdgesGui::clicksOnTheTopAndBottomEdge()
{
    // The canvas reaches beyond the point range: its edges lie above +2047 and below -2047.
    QFETCH(bool, signal);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    if (signal) {
        m_dialogs->answers.push_back(MessageAnswer::Yes);
        m_dialogs->files.push_back(path("sig.con"));
        ClickButton(e->editModeGroup()->button(1));
        QVERIFY(e->editingSignal());
    }
    ClickButton(e->penGroup()->button(0));
    // Tall enough that a pixel at each edge lies beyond the range, some 10 units a pixel.
    EditorCanvas* canvas = e->picture2();
    e->resize(e->width(), e->height() + 450 - canvas->height());
    QTRY_VERIFY(canvas->height() >= 400);
    showWindow(1000, 2000);
    const QPoint top(CanvasPixel(canvas, QPointF(1200, 0)).x(), 0);
    const QPoint bottom(CanvasPixel(canvas, QPointF(1800, 0)).x(), canvas->height() - 1);
    QVERIFY(canvas->userAt(top).y() > 2047);
    QVERIFY(canvas->userAt(bottom).y() < -2047);
    const int from = Round(canvas->userAt(top).x());
    const int to = Round(canvas->userAt(bottom).x());
    Click(canvas, top);
    QTest::mouseMove(WindowOf(canvas), InWindow(canvas, bottom));
    Click(canvas, bottom);
    // Read back from the file: the construction points, or the line in the memory.
    const QList<QPair<int, int>> rows =
        TableRows(signal ? path("sig.con") : path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(ValueAt(rows, from), 2047);
    QCOMPARE(ValueAt(rows, to), -2047);
    for (const auto& [adr, value] : rows) {
        QVERIFY2(-2047 <= value && value <= 2047, qPrintable(QString::number(adr)));
    }
    if (signal) {
        QCOMPARE(rows, (QList<QPair<int, int>>{{0, 0}, {from, 2047}, {to, -2047}, {4095, 0}}));
    }
}

QTEST_MAIN(TestEditorEdgesGui)
#include "test_editor_edges_gui.moc"
