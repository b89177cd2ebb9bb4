// SPDX-License-Identifier: MIT
// The undo histories without a window, on real SQLite files: what a step keeps of each field,
// and the limits of 200 steps and 64 MB, the oldest going first.
#include "editor/edit_history.h"
#include "qt_sql_connection.h"
#include "storage/database.h"
#include "storage/waveform_table.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Each test creates its own ARB4 table, alters it through change() so that every step is recorded,
// then undoes and compares dumps of the table with those taken on the way. The history is always
// named by the same pair, m_file and true, in activate, record, history and byteSize; a different
// pair in one of them would not address the same history.
class TestEditHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fieldsComeBackAsTheyWere();
    void atMostTwoHundredSteps();
    void atMostSixtyFourMegabytes();

private:
    // Runs the statements on the file as one change of ARB4 and records it; false where the
    // change did nothing.
    bool change(const QString& step, const QStringList& statements);
    QStringList dump();
    void undoAll(int expectedSteps);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<SqlDatabase> m_db;
    std::unique_ptr<EditHistories> m_histories;
};

// Qt Test calls this before every test function, so no steps or rows carry over. The file is
// created, closed and opened again, so the tests work on a reopened database.
void TestEditHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = QDir(m_dir->path()).filePath(QStringLiteral("h.con"));
    m_db = std::make_unique<SqlDatabase>();
    QVERIFY(m_db->create(m_file));
    m_db->close();
    QVERIFY(m_db->open(m_file));
    m_histories = std::make_unique<EditHistories>();
    m_histories->activate(m_file, true);
}

// The order matters: the histories and the database object go before the directory that holds
// their file.
void TestEditHistory::cleanup()
{
    m_histories.reset();
    m_db.reset();
    m_dir.reset();
}

// Takes an image of the table, runs the statements over a Qt connection to the same file, takes a
// second image and records the difference. ARB4 must exist beforehand, as both images are needed.
// When a statement fails nothing is recorded, but the ones before it are not rolled back here.
bool TestEditHistory::change(const QString& step, const QStringList& statements)
{
    const std::optional<TableImage> before = ReadTableImage(m_db->handle(), QStringLiteral("ARB4"));
    const QtSqlConnection qConnection(m_db->path());
    QSqlQuery q(qConnection.database());
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            return false;
        }
    }
    const std::optional<TableImage> after = ReadTableImage(m_db->handle(), QStringLiteral("ARB4"));
    if (!before || !after) {
        return false;
    }
    // An empty difference is not recorded, so a statement that sets a value already there makes
    // change() return false.
    std::optional<RowChange> rows = DiffTableImages(*before, *after);
    if (!rows || rows->empty()) {
        return false;
    }
    m_histories->record(step, m_file, true, std::move(*rows));
    return true;
}

QStringList TestEditHistory::dump()
{
    QStringList rows;
    const QtSqlConnection qConnection(m_db->path());
    QSqlQuery q(qConnection.database());
    q.exec(QStringLiteral("SELECT rowid, * FROM ARB4 ORDER BY rowid"));
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 3; ++i) {
            const QVariant v = q.value(i);
            QString text = v.toString();
            if (v.typeId() == QMetaType::QByteArray) {
                text = QString::fromLatin1(v.toByteArray().toHex());
            } else if (v.typeId() == QMetaType::Double) {
                // Seventeen significant digits tell any two doubles apart; the default text could
                // make close values look equal.
                text = QString::number(v.toDouble(), 'g', 17);
            }
            fields << (v.isNull() ? QStringLiteral("null")
                                  : QString::fromLatin1(v.metaType().name()) + u':' + text);
        }
        rows << fields.join(u'|');
    }
    return rows;
}

// The extra undo at the end proves that no older step is left. A QCOMPARE that fails here returns
// from this helper only, and the calling test goes on.
void TestEditHistory::undoAll(int expectedSteps)
{
    for (int i = 0; i < expectedSteps; ++i) {
        QCOMPARE(m_histories->undo(), EditHistories::Outcome::Done);
    }
    QCOMPARE(m_histories->undo(), EditHistories::Outcome::Nothing);
}

void TestEditHistory::fieldsComeBackAsTheyWere()
{
    const QtSqlConnection qConnection(m_db->path());
    QSqlQuery q(qConnection.database());
    // SQLite treats the declared types as preferences: 2.5 and 'x' stay real and text in the
    // SMALLINT column, while a whole number in the DOUBLE column becomes real.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ARB4 (Value SMALLINT, Adr DOUBLE, Note)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ARB4 VALUES (1, 0, 'a')")));
    QVERIFY(change(QStringLiteral("Rows"),
                   {QStringLiteral("INSERT INTO ARB4 VALUES (2.5, 10.4, NULL)"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (-3, 20, x'00ff10')"),
                    QStringLiteral("INSERT INTO ARB4 VALUES ('x', 30, 1e300)")}));
    const QStringList start = dump();
    // Rewritten as a whole: every row goes, new ones take the same rowids.
    QVERIFY(change(QStringLiteral("Rewrite"),
                   {QStringLiteral("DELETE FROM ARB4"),
                    QStringLiteral("INSERT INTO ARB4 (Value, Adr) VALUES (0, 0), (0, 4095)")}));
    // A row deleted in the middle and one added: the rowids of the others stay.
    QVERIFY(change(QStringLiteral("Point"),
                   {QStringLiteral("INSERT INTO ARB4 (Value, Adr) VALUES (9, 100)"),
                    QStringLiteral("DELETE FROM ARB4 WHERE rowid = 1")}));
    const QStringList end = dump();
    // Undoes Point and then Rewrite. The step Rows stays applied, as start was taken after it.
    QCOMPARE(m_histories->undo(), EditHistories::Outcome::Done);
    QCOMPARE(m_histories->undo(), EditHistories::Outcome::Done);
    QCOMPARE(dump(), start);
    QCOMPARE(m_histories->redo(), EditHistories::Outcome::Done);
    QCOMPARE(m_histories->redo(), EditHistories::Outcome::Done);
    QCOMPARE(dump(), end);
    // Both undone steps are applied again, so nothing is left to redo.
    QCOMPARE(m_histories->redo(), EditHistories::Outcome::Nothing);
}

void TestEditHistory::atMostTwoHundredSteps()
{
    const QtSqlConnection qConnection(m_db->path());
    QSqlQuery q(qConnection.database());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ARB4 (Adr SMALLINT, Value SMALLINT)")));
    for (int a = 0; a < 10; ++a) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ARB4 VALUES (%1, 0)").arg(a)));
    }
    // Index i holds the table after step i, with index 0 the table before the first.
    QList<QStringList> states{dump()};
    // Each step writes its own number into one of ten rows, so every step changes something and no
    // two states are alike.
    for (int i = 1; i <= 210; ++i) {
        QVERIFY(change(
            QStringLiteral("Step %1").arg(i),
            {QStringLiteral("UPDATE ARB4 SET Value = %1 WHERE Adr = %2").arg(i).arg(i % 10)}));
        states << dump();
    }
    QUndoStack* stack = m_histories->history(m_file, true);
    QCOMPARE(stack->count(), EditHistories::kStepLimit);
    QCOMPARE(stack->text(0), QStringLiteral("Step 11")); // the oldest ten went
    undoAll(EditHistories::kStepLimit);
    // Steps 1 to 10 can no longer be undone, so the way back ends at the state after step 10, not
    // at the start.
    QCOMPARE(dump(), states.at(10));
}

void TestEditHistory::atMostSixtyFourMegabytes()
{
    // Steps of about 2 MB each: a megabyte of blob as it was and as it became.
    constexpr int kBlob = 1024 * 1024;
    // More than the limit can hold at this size, so the oldest steps have to go.
    constexpr int kSteps = 45;
    const QtSqlConnection qConnection(m_db->path());
    QSqlQuery q(qConnection.database());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE ARB4 (Adr SMALLINT, Value SMALLINT, Data BLOB)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO ARB4 VALUES (0, 0, randomblob(%1))").arg(kBlob)));
    QList<QStringList> states{dump()};
    for (int i = 1; i <= kSteps; ++i) {
        QVERIFY(change(QStringLiteral("Step %1").arg(i),
                       {QStringLiteral("UPDATE ARB4 SET Value = %1, Data = randomblob(%2)")
                            .arg(i)
                            .arg(kBlob)}));
        states << dump();
        // Checked after every step: the limit must hold all along, not only at the end.
        QVERIFY(m_histories->byteSize(m_file, true) <= EditHistories::kByteLimit);
    }
    const QUndoStack* stack = m_histories->history(m_file, true);
    const int kept = stack->count();
    // At 2 MB of blobs a step, 64 MB would hold 32 if nothing else counted. The range leaves room
    // for the size of the rest.
    QVERIFY2(kept >= 28 && kept < 32, qPrintable(QString::number(kept)));
    QCOMPARE(stack->text(kept - 1), QStringLiteral("Step %1").arg(kSteps)); // the newest stays
    // The index equals the count when every kept step is applied, so dropping old steps must move
    // it too.
    QCOMPARE(stack->index(), kept);
    undoAll(kept);
    // With 31 steps kept, for example, steps 1 to 14 are gone and the undo ends at the state after
    // step 14.
    QCOMPARE(dump(), states.at(kSteps - kept));
}

QTEST_MAIN(TestEditHistory)
#include "test_edit_history.moc"
