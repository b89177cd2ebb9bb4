// SPDX-License-Identifier: MIT
// The editor's "Import waveform file..." and "Export waveform file..." driven through the
// window: the dialog shows what the file holds, its choices give the library's fit, "OK"
// writes it as one undo step, a file it cannot read changes nothing, an export reads back.
#include "core/app_state.h"
#include "core/busy.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor/wave_import_dialog.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "sound_files.h"
#include "wavefile/wave_file.h"
#include "wavefile/wave_fit.h"
#include "wavefile/wave_write.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace {
// Drives waveform import and export through real editor windows and compares the outcome with what
// the wave file library computes for the same file. openEditor() loads the memory with the values
// of Before(), which run from -150 to 149 and repeat every 300 addresses, so a test can later tell
// an untouched memory from a changed one. openDialog() queues a file name for the scripted file
// dialog, triggers the import and hands back the dialog once it is on screen. Results are then
// checked where they end up: in the rows of wave.set, in the application's memory and in the
// status bar.
int Before(int a)
{
    return (a * 7) % 300 - 150;
}

// Channel 1 a sine of 2 cycles, channel 2 one of 5, at different levels.
bool WriteStereo(const QString& path, int frames)
{
    return WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, frames,
                          [frames](int i, int c) {
                              // The channel index counts from 0 here, so the first branch is what
                              // the dialog and ReadWaveFile() call channel 1.
                              return c == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 2 * i / frames)
                                            : 0.3 * std::sin(2 * std::numbers::pi * 5 * i / frames);
                          });
}

// Moves a combo box's choice from the keyboard: Home, then Down to it.
void Choose(QComboBox* box, int index)
{
    // The keys go to the window, which passes them to the widget with the focus, so the box must
    // have it first. Home gives a known start whatever was chosen before; index 0 then needs no
    // Down at all.
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(WindowOf(box), Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(WindowOf(box), Qt::Key_Down);
    }
}

std::vector<int> Values(const QList<QPair<int, int>>& rows)
{
    // Keeps the row order and drops the addresses, so the result compares directly with a vector
    // of points.
    std::vector<int> v;
    for (const auto& [a, value] : rows) {
        v.push_back(value);
    }
    return v;
}

std::vector<int> Ints(const std::vector<std::int16_t>& points)
{
    // Widens the points to int, since QCOMPARE needs both sides of the same type.
    return {points.begin(), points.end()};
}

// Pixels of the preview that are not its background: the curve and the grid were drawn.
int DrawnPixels(const EditorCanvas* canvas)
{
    const QImage& image = canvas->image();
    int drawn = 0;
    const QRgb background = canvas->background().rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The grid counts as well as the curve, so a result above 0 shows that the preview was
            // painted, not that its curve is right.
            drawn += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    return drawn;
}
} // namespace

// QObject has to stay the first base, as moc requires. The window fixture is inherited privately
// and supplies start(), path() and the scripted dialogs.
class TestWaveImportGui : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void importTakesTheChosenChannelAsOneStep();
    void unreadableFileChangesNothing();
    void exportReadsBack();

private:
    EditorWindow* openEditor();
    WaveImportDialog* openDialog(EditorWindow* e, const QString& file);
};

void TestWaveImportGui::init()
{
    // A failed start ends init() here, before any window is shown.
    QVERIFY(start());
    showMainWindow();
}

void TestWaveImportGui::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestWaveImportGui::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        // Filled before the editor is triggered, because the tests later expect these same values
        // in the ARB4 rows of wave.set.
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(Before(a));
    }
    return Exposed(triggerEditor("wave.set"));
}

WaveImportDialog* TestWaveImportGui::openDialog(EditorWindow* e, const QString& file)
{
    // The file name must be queued before the action is triggered, since the scripted dialog
    // answers from this list during the trigger. Null is returned both when no import dialog was
    // made and when it never got onto the screen.
    m_dialogs->files.push_back(file);
    e->findChild<QAction*>(QStringLiteral("mnuImportWave"))->trigger();
    auto* d = e->findChild<WaveImportDialog*>();
    if (d == nullptr || !QTest::qWaitForWindowExposed(d)) {
        return nullptr;
    }
    return d;
}

void TestWaveImportGui::importTakesTheChosenChannelAsOneStep()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const QString file = path("stereo.wav");
    QVERIFY(WriteStereo(file, 12000));
    WaveImportDialog* d = openDialog(e, file);
    QVERIFY(d != nullptr);
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("found"))->text(),
             QStringLiteral("WAV, 16-bit PCM: 2 channels, 12000 samples at 48000 Hz (full scale)"));
    const auto* preview = d->findChild<EditorCanvas*>(QStringLiteral("preview"));
    QVERIFY(DrawnPixels(preview) > 0);

    // Channel 2, linear, as the values are: 0.3 of full scale.
    Choose(d->findChild<QComboBox*>(QStringLiteral("channel")), 1);
    Choose(d->findChild<QComboBox*>(QStringLiteral("resampling")), 1);
    Choose(d->findChild<QComboBox*>(QStringLiteral("scaling")), 1);
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("result"))->text(),
             QStringLiteral("4096 points (resampled by linear, as the values are)"));
    FitOptions options;
    options.resampling = Resampling::Linear;
    options.scaling = Scaling::Raw;
    const WaveReadResult read = ReadWaveFile(file, QStringLiteral("2"));
    // The library fits the same file with the same choices, so the test holds the dialog to the
    // library rather than to fixed numbers. Unscaled, channel 2 peaks near 0.3 * 2047 = 614,
    // whereas peak scaling would lift it to 2047.
    const FitResult expected =
        FitToMemory(read.samples, read.info.unit, kArb4StoredPoints, options);
    QCOMPARE(Ints(d->fit().points), Ints(expected.points));

    // A factor of 0 is refused with its reason, and the choice before it comes back.
    QAbstractButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Index 2 selects the factor, which makes the spin box the source of the scaling.
    Choose(d->findChild<QComboBox*>(QStringLiteral("scaling")), 2);
    auto* factor = d->findChild<QDoubleSpinBox*>(QStringLiteral("factor"));
    factor->setFocus(Qt::TabFocusReason);
    // Selects the whole text so that the 0 replaces it instead of being added to the old number.
    QTest::keyClick(WindowOf(factor), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(WindowOf(factor), Qt::Key_0);
    QCOMPARE(factor->value(), 0.0);
    QVERIFY(!ok->isEnabled());
    QCOMPARE(d->findChild<QLabel*>(QStringLiteral("result"))->text(),
             QStringLiteral("A factor of 0 gives no waveform: enter another"));
    // Leaving the factor must both enable "OK" again and bring back the earlier fit, not merely
    // hide the message.
    Choose(d->findChild<QComboBox*>(QStringLiteral("scaling")), 1);
    QVERIFY(ok->isEnabled());
    QCOMPARE(Ints(d->fit().points), Ints(expected.points));

    // The dialog may be deleted when it closes. The QPointer then turns null, so the wait below
    // can ask about it without touching a dead object.
    QPointer<WaveImportDialog> open(d);
    ClickThroughWindow(ok);
    QTRY_VERIFY(open.isNull() || !open->isVisible());
    // Accepting must reach the file as well as the memory, so the rows are read back from wave.set
    // and one address is compared in the application's memory.
    QCOMPARE(Values(TableRows(path("wave.set"), QStringLiteral("ARB4"))), Ints(expected.points));
    QCOMPARE(App().Arb4Points[100], expected.points[100]);
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("stereo.wav, channel 2: 4096 points (resampled by linear, as the "
                            "values are)"));

    // One step back: the memory as it was before the import.
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    QTest::keyClick(e->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    const std::vector<int> after = Values(TableRows(path("wave.set"), QStringLiteral("ARB4")));
    // The size is checked first, so the loop cannot index past the end of a short table.
    QCOMPARE(static_cast<int>(after.size()), kArb4StoredPoints);
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        QCOMPARE(after[static_cast<std::size_t>(a)], Before(a));
    }
}

void TestWaveImportGui::unreadableFileChangesNothing()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QFile bad(path("bad.csv"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("Second,Volt\n0,0.5\n1,nan\n");
    // Closing writes out the buffered text before the import opens the file.
    bad.close();
    m_dialogs->files.push_back(path("bad.csv"));
    // Triggered directly rather than through openDialog(), whose null could also mean a dialog
    // that was made but not shown.
    e->findChild<QAction*>(QStringLiteral("mnuImportWave"))->trigger();
    QVERIFY(e->findChild<WaveImportDialog*>() == nullptr);
    QVERIFY2(m_dialogs->messageTexts().join(u'\n').contains(
                 u"bad.csv: oscilloscope CSV, line 3: sample 2: column 2 is NaN"),
             qPrintable(m_dialogs->messageTexts().join(u'\n')));
    const std::vector<int> after = Values(TableRows(path("wave.set"), QStringLiteral("ARB4")));
    QCOMPARE(static_cast<int>(after.size()), kArb4StoredPoints);
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        QCOMPARE(after[static_cast<std::size_t>(a)], Before(a));
    }
    QCOMPARE(App().Arb4Points[7], Before(7));
}

void TestWaveImportGui::exportReadsBack()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    FitOptions raw;
    // Peak scaling would stretch the largest value, 150, to 2047; only unscaled values can match
    // what was exported.
    raw.scaling = Scaling::Raw;
    std::vector<int> before;
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        before.push_back(Before(a));
    }
    m_dialogs->files.push_back(path("out.npy"));
    e->findChild<QAction*>(QStringLiteral("mnuExportWave"))->trigger();
    const WaveReadResult npy = ReadWaveFile(path("out.npy"));
    QVERIFY2(npy.ok, qPrintable(npy.error));
    QCOMPARE(Ints(FitToMemory(npy.samples, npy.info.unit, kArb4StoredPoints, raw).points), before);
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("out.npy written: 4096 points"));

    // A WAV asks its rate: by default the memory's size times the frequency (1 kHz: 4096000
    // Hz, more than a WAV holds, so 48000).
    m_dialogs->files.push_back(path("out.wav"));
    e->findChild<QAction*>(QStringLiteral("mnuExportWave"))->trigger();
    auto* rate = e->findChild<QInputDialog*>(QStringLiteral("wavRate"));
    QVERIFY(rate != nullptr && QTest::qWaitForWindowExposed(rate));
    // The number offered must be the library's own default for this memory size and the current
    // frequency.
    QCOMPARE(rate->intValue(), DefaultWavRate(kArb4StoredPoints, Record().mFreq));
    // Differs from the default of 48000, so finding it in the file proves that the answer given
    // here was used.
    rate->setIntValue(22050);
    ClickThroughWindow(rate->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    // The file is written after the click has been handled, so the test keeps the event loop
    // running until it exists.
    QTRY_VERIFY(QFile::exists(path("out.wav")));
    const WaveReadResult wav = ReadWaveFile(path("out.wav"));
    QVERIFY2(wav.ok, qPrintable(wav.error));
    QCOMPARE(wav.info.rate, 22050.0);
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("out.wav written: 4096 points at 22050 Hz"));
    QCOMPARE(Ints(FitToMemory(wav.samples, wav.info.unit, kArb4StoredPoints, raw).points), before);
}

QTEST_MAIN(TestWaveImportGui)
#include "test_wave_import_gui.moc"
