// SPDX-License-Identifier: MIT
// The editor on files whose point tables hold their fields in another order, (Value, Adr),
// as another program may write them: every read and write finds the fields by name.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using AddressValues = QList<QPair<int, int>>;

namespace {
const QStringList kSwapped{QStringLiteral("Value"), QStringLiteral("Adr")};

int Memory(int a)
{
    return a % 200 - 100;
}

// A click as the window system sends it, at a point of a widget of the window.
void ClickIn(QWidget* widget, QPoint at)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

// Types a number into a box and presses Enter, through the window.
void Enter(QLineEdit* box, const QString& digits)
{
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
    QWindow* window = box->window()->windowHandle();
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar c : digits) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}
} // namespace

class TestEditorFields : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void memoryOfAnotherOrder();
    void signalOfAnotherOrder();

private:
    EditorWindow* openEditor();
    QLineEdit* box(EditorWindow* e, int index) const
    {
        return e->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(index));
    }
};

void TestEditorFields::init()
{
    QVERIFY(start());
    showMainWindow();
}

void TestEditorFields::cleanup()
{
    closeWindow();
    EndBusy();
}

// The editor in "Edit memory" on wave.set, whose ARB4 holds Memory(a) as (Value, Adr).
EditorWindow* TestEditorFields::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(Memory(a));
    }
    triggerEditor("wave.set");
    EditorWindow* e = m_window->editor();
    if (e == nullptr || !QTest::qWaitForWindowExposed(e) ||
        !SwapPointFields(path("wave.set"), QStringLiteral("ARB4")) ||
        TableFields(path("wave.set"), QStringLiteral("ARB4")) != kSwapped) {
        return nullptr;
    }
    m_dialogs->calls.clear();
    return e;
}

void TestEditorFields::memoryOfAnotherOrder()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    AddressValues memory;
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        memory.append({a, Memory(a)});
    }

    // The drawing reads the values, not the addresses.
    App().Arb4Points.fill(0);
    e->RedrawEditor();
    QCOMPARE(App().Arb4Points[1234], Memory(1234));

    // A value typed in goes to its address.
    Enter(box(e, 0), QStringLiteral("77"));
    Enter(box(e, 1), QStringLiteral("300"));
    memory[77].second = 300;
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), memory);

    // Generating from the memory itself rewrites the table with what it held.
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), memory);

    // "Import CSV..." writes its values at their addresses.
    QFile csv(path("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        csv.write(QByteArray::number(a % 7 * 100 - 300) + '\n');
        memory[a].second = a % 7 * 100 - 300;
    }
    csv.close();
    m_dialogs->files.push_back(path("in.csv"));
    e->findChild<QAction*>(QStringLiteral("mnuImportCsv"))->trigger();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{});
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), memory);
    QCOMPARE(TableFields(path("wave.set"), QStringLiteral("ARB4")), kSwapped);
}

void TestEditorFields::signalOfAnotherOrder()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    QAbstractButton* signal = e->editModeGroup()->button(1);
    ClickIn(signal, QPoint(6, signal->height() / 2));
    QVERIFY(e->editingSignal());
    QVERIFY(SwapPointFields(path("sig.con"), QStringLiteral("ARB4")));

    // A point typed in is added at its address.
    Enter(box(e, 0), QStringLiteral("600"));
    Enter(box(e, 1), QStringLiteral("5"));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (AddressValues{{0, 0}, {600, 5}, {4095, 0}}));

    // "Fit copied to signal" writes the copy as points at their addresses.
    ShownEditorCopy().CopyStart = 0;
    ShownEditorCopy().CopyEnd = 100;
    AddressValues fitted;
    for (int k = 0; k <= 100; ++k) {
        ShownEditorCopy().CopyBuffer[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(k * 10 - 500);
        fitted.append({static_cast<int>(std::nearbyint(k * 4095.0 / 100)), k * 10 - 500});
    }
    auto* fit = e->findChild<QPushButton*>(QStringLiteral("opFit"));
    ClickIn(fit, fit->rect().center());
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")), fitted);
    QCOMPARE(TableFields(path("sig.con"), QStringLiteral("ARB4")), kSwapped);

    // Generation reads the points by name: the memory passes through each of them.
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    const AddressValues memory = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(memory.size(), kArb4StoredPoints);
    for (const auto& [a, v] : fitted) {
        QCOMPARE(ValueAt(memory, a), v);
    }
}

QTEST_MAIN(TestEditorFields)
#include "test_editor_fields.moc"
