// SPDX-License-Identifier: MIT
// The editor's waveform table on real SQLite files: the bound rows, writes in one
// transaction, fields by name, and a file replaced behind it.
#include "qt_sql_connection.h"
#include "storage/waveform_table.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {
using Rows = std::vector<std::pair<int, int>>;

// A file holding one table made by the given statement, with these (Adr, Value) rows.
void MakeFile(const QString& path, const QString& createTable, const Rows& rows)
{
    SqlDatabase db;
    QVERIFY(db.create(path));
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    QVERIFY(q.exec(createTable));
    for (const auto& [adr, value] : rows) {
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO ARB4 (Adr, Value) VALUES (?, ?)")));
        q.bindValue(0, adr);
        q.bindValue(1, value);
        QVERIFY(q.exec());
    }
}

const QString kPlainTable = QStringLiteral("CREATE TABLE ARB4 (Adr SMALLINT, Value SMALLINT)");

Rows Read(const QString& path)
{
    Rows rows;
    WaveformTable::readRows(path, true, [&rows](double adr, double value) {
        rows.emplace_back(static_cast<int>(adr), static_cast<int>(value));
    });
    return rows;
}

// What a redraw reads: through the table's own connection while the file is the same one.
Rows ReadThrough(const WaveformTable& table, const QString& path)
{
    Rows rows;
    table.readFileRows(path, true, [&rows](double adr, double value) {
        rows.emplace_back(static_cast<int>(adr), static_cast<int>(value));
    });
    return rows;
}

Rows Bound(WaveformTable& table)
{
    Rows rows;
    table.forEachRow([&rows](const QVariant& adr, const QVariant& value) {
        rows.emplace_back(adr.toInt(), value.toInt());
    });
    return rows;
}
} // namespace

class TestWaveformTable : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void replacedFileIsOpenedAnew()
    {
        const QString path = m_dir.filePath(QStringLiteral("replaced.set"));
        const QString next = m_dir.filePath(QStringLiteral("next.set"));
        MakeFile(path, kPlainTable, {{0, 1}, {1, 2}});
        WaveformTable table;
        table.open(path, true);
        QVERIFY(table.isOpen());

        // Saved as the program saves: a new file renamed over the old one.
        MakeFile(next, kPlainTable, {{0, 7}, {1, 8}, {2, 9}});
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next, path));
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 7}, {1, 8}, {2, 9}}));
        table.refresh(true);
        QCOMPARE(Bound(table), (Rows{{0, 7}, {1, 8}, {2, 9}}));

        // A write after another replacement goes into the file that is there now.
        MakeFile(next, kPlainTable, {{0, 3}, {1, 4}});
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next, path));
        QVERIFY(table.beginWrite(true));
        QVERIFY(table.find(1));
        QVERIFY(table.commitWrite(table.writeValue(-5)));
        QCOMPARE(Read(path), (Rows{{0, 3}, {1, -5}}));
    }

    void goneFileIsNotWritten()
    {
        const QString path = m_dir.filePath(QStringLiteral("gone.set"));
        MakeFile(path, kPlainTable, {{0, 1}});
        WaveformTable table;
        table.open(path, true);
        QVERIFY(QFile::remove(path));
        QVERIFY(!table.beginWrite(true));
        QVERIFY(!WaveformTable::rewrite(path, true, std::vector<WaveformRow>{{0, 0}}));
        QVERIFY(!QFile::exists(path));
    }

    void otherSizeIsAnotherTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("sizes.set"));
        MakeFile(path, kPlainTable, {{0, 1}});
        WaveformTable table;
        table.open(path, true);
        QCOMPARE(table.recordset()->table().toUpper(), QStringLiteral("ARB4"));
        table.refresh(false); // the file has no ARB16
        QVERIFY(!table.isOpen());
        QVERIFY(!WaveformTable::zeroValues(path, false));
        QCOMPARE(Read(path), (Rows{{0, 1}}));
    }

    void fieldsAreFoundByName()
    {
        // Another program's layout: Value first, a further field, other letter case.
        const QString path = m_dir.filePath(QStringLiteral("foreign.set"));
        MakeFile(path,
                 QStringLiteral("CREATE TABLE ARB4 (value SMALLINT, Note TEXT, ADR SMALLINT)"),
                 {{5, 50}});
        const std::vector<WaveformRow> rows{{0, -2047}, {4095, 2047}};
        QVERIFY(WaveformTable::rewrite(path, true, rows));
        QCOMPARE(Read(path), (Rows{{0, -2047}, {4095, 2047}}));

        WaveformTable table;
        table.open(path, true);
        QVERIFY(table.beginWrite(true));
        QVERIFY(table.setPoint(100, 9));
        QVERIFY(table.commitWrite(true));
        QCOMPARE(Read(path), (Rows{{0, -2047}, {100, 9}, {4095, 2047}}));
    }

    void failedRewriteKeepsEveryRow()
    {
        // The fifth row breaks the table's rule: the delete before it is undone as well.
        const QString path = m_dir.filePath(QStringLiteral("checked.set"));
        MakeFile(
            path,
            QStringLiteral("CREATE TABLE ARB4 (Adr SMALLINT, Value SMALLINT CHECK (Value < 100))"),
            {{0, 1}, {1, 2}});
        std::vector<WaveformRow> rows;
        for (int a = 0; a < 10; ++a) {
            rows.push_back({a, a == 4 ? 500 : a});
        }
        QVERIFY(!WaveformTable::rewrite(path, true, rows));
        QVERIFY(!WaveformTable::rewriteValues(path, true, [](int k) { return 50 + k * 100; }));
        QCOMPARE(Read(path), (Rows{{0, 1}, {1, 2}}));
    }

    void lineStopsAtAMissingAddress()
    {
        const QString path = m_dir.filePath(QStringLiteral("line.set"));
        MakeFile(path, kPlainTable, {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}});
        WaveformTable table;
        table.open(path, true);
        QVERIFY(table.find(1));
        QVERIFY(table.beginWrite(true));
        const bool written = table.writeValues(1, 5, [](int a) { return a * 10; });
        // Not the file's until committed.
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}}));
        QVERIFY(table.commitWrite(written));
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 0}, {1, 10}, {2, 20}, {4, 0}, {5, 0}}));
        QCOMPARE(Read(path), (Rows{{0, 0}, {1, 10}, {2, 20}, {4, 0}, {5, 0}}));
        QCOMPARE(Bound(table), Read(path));
    }

    void cyclicValuesInTableOrder()
    {
        const QString path = m_dir.filePath(QStringLiteral("cyclic.set"));
        MakeFile(path, kPlainTable, {{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}});
        QVERIFY(
            WaveformTable::rewriteValues(path, true, [](int k) { return k % 2 == 0 ? 5 : -5; }));
        QCOMPARE(Read(path), (Rows{{0, 5}, {1, -5}, {2, 5}, {3, -5}, {4, 5}}));
        QVERIFY(WaveformTable::zeroValues(path, true));
        QCOMPARE(Read(path), (Rows{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    }

    // A file of another program may hold any value in the fields: each one is read as Qt's
    // own value(i).toDouble() reads it, through the open connection and through a new one.
    void foreignValuesReadAsNumbers()
    {
        const QString path = m_dir.filePath(QStringLiteral("any_values.set"));
        MakeFile(path, QStringLiteral("CREATE TABLE ARB4 (Adr, Value)"), {});
        {
            SqlDatabase db;
            QVERIFY(db.open(path));
            const QtSqlConnection qConnection(db.path());
            QSqlQuery q(qConnection.database());
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO ARB4 VALUES (0, 12), (1, 2.75), (2, NULL), (3, ' 40 '), "
                "(4, 'x'), (5, X'3136'), (6, -1e3), (7, '1e2'), (8.5, 7), ('9', 9)")));
        }
        std::vector<std::pair<double, double>> expected;
        {
            SqlDatabase db;
            QVERIFY(db.open(path, true));
            const QtSqlConnection qConnection(db.path());
            QSqlQuery q(qConnection.database());
            QVERIFY(q.exec(QStringLiteral("select adr, value from ARB4 order by adr")));
            while (q.next()) {
                expected.emplace_back(q.value(0).toDouble(), q.value(1).toDouble());
            }
        }
        QCOMPARE(expected.size(), std::size_t{10});
        const auto collect = [](std::vector<std::pair<double, double>>& into) {
            return [&into](double adr, double value) { into.emplace_back(adr, value); };
        };
        std::vector<std::pair<double, double>> fresh;
        QVERIFY(WaveformTable::readRows(path, true, collect(fresh)));
        QCOMPARE(fresh, expected);
        WaveformTable table;
        table.open(path, true);
        for (int pass = 0; pass < 2; ++pass) { // the kept statement read again
            std::vector<std::pair<double, double>> through;
            QVERIFY(table.readFileRows(path, true, collect(through)));
            QCOMPARE(through, expected);
        }
    }

    // The kept read sees what another connection wrote meanwhile, and another size.
    void keptReadFollowsTheFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("kept.set"));
        MakeFile(path, kPlainTable, {{0, 1}, {1, 2}});
        WaveformTable table;
        table.open(path, true);
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 1}, {1, 2}}));
        const WaveformRow next[] = {{0, 5}, {1, 6}, {2, 7}};
        QVERIFY(WaveformTable::rewrite(path, true, next));
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 5}, {1, 6}, {2, 7}}));
        // No ARB16 in this file: that read fails, and the 4K one works again after it.
        QVERIFY(!table.readFileRows(path, false, [](double, double) {}));
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 5}, {1, 6}, {2, 7}}));
        // The kept statement holds no lock: the file can be written while the table is open.
        QVERIFY(WaveformTable::zeroValues(path, true));
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 0}, {1, 0}, {2, 0}}));
        // Read from the bound rows or from the file, a row added comes in address order.
        table.refresh(true);
        QVERIFY(table.beginWrite(true));
        QVERIFY(table.commitWrite(table.setPoint(-1, 3) && table.find(1) && table.writeValue(8)));
        QCOMPARE(ReadThrough(table, path), (Rows{{-1, 3}, {0, 0}, {1, 8}, {2, 0}}));
    }

    // The rows an edit's writes record are those the comparison of the whole table before
    // and after finds, to each field's type and bytes, in a file of another program's too.
    // Either with the old fields as the engine tells them, or with only the rows the engine
    // names and their old fields taken from the table before.
    void recordedChangeIsTheComparedOne_data()
    {
        QTest::addColumn<QString>("createTable");
        QTest::addColumn<bool>("oldValues");
        const QString foreign = QStringLiteral("CREATE TABLE ARB4 (Value TEXT, Adr DOUBLE, Note)");
        QTest::newRow("plain") << kPlainTable << true;
        QTest::newRow("foreign") << foreign << true;
        QTest::newRow("plain, old fields from the table before") << kPlainTable << false;
        QTest::newRow("foreign, old fields from the table before") << foreign << false;
    }
    void recordedChangeIsTheComparedOne()
    {
        if (!RowRecorder::Available()) {
            QSKIP("this SQLite library does not tell the rows it changes");
        }
        QFETCH(QString, createTable);
        QFETCH(bool, oldValues);
        const QString path = m_dir.filePath(QStringLiteral("delta.set"));
        QFile::remove(path);
        MakeFile(path, createTable, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 6}});
        WaveformTable table;
        table.open(path, true);
        const auto image = [&] { return table.readImage(path, true); };
        const auto edit = [&](const std::function<bool()>& writes) {
            const std::optional<TableImage> before = image();
            QVERIFY(before);
            const std::optional<FileMark> mark = table.mark(path, true);
            QVERIFY(mark);
            table.recordChanges(oldValues);
            QVERIFY(table.beginWrite(true));
            QVERIFY(table.commitWrite(writes()));
            const std::optional<RowChange> recorded =
                table.takeChange(oldValues ? nullptr : &*before);
            const std::optional<TableImage> after = image();
            QVERIFY(recorded && after);
            QCOMPARE(table.mark(path, true), mark); // its own writes leave the mark
            const std::optional<RowChange> compared = DiffTableImages(*before, *after);
            QVERIFY(compared);
            for (const auto& [r, c] : {std::pair{&recorded->before, &compared->before},
                                       std::pair{&recorded->after, &compared->after}}) {
                QCOMPARE(r->columns, c->columns);
                QCOMPARE(r->size(), c->size());
                for (std::size_t i = 0; i < r->size(); ++i) {
                    QCOMPARE(r->rowid(i), c->rowid(i));
                    QVERIFY(r->row(i) == c->row(i));
                }
            }
            const TableImage applied = ApplyRowChange(*before, *recorded);
            QCOMPARE(applied.size(), after->size());
            for (std::size_t i = 0; i < applied.size(); ++i) {
                QCOMPARE(applied.rowid(i), after->rowid(i));
                QVERIFY(applied.row(i) == after->row(i));
            }
        };
        // A line over rows, one written twice and one to the value it held.
        edit([&] {
            return table.find(1) &&
                   table.writeValues(1, 3, [](int a) { return a == 3 ? 4 : a * 100; }) &&
                   table.find(2) && table.writeValue(-7);
        });
        // Points placed where rows are and where none is, and a row deleted.
        edit([&] {
            return table.placePoint(0, 9) && table.placePoint(4, 44) && table.find(5) &&
                   table.deleteCurrent();
        });
        // Another connection's write moves the mark, and a rolled-back write records nothing.
        const std::optional<FileMark> before = table.mark(path, true);
        QVERIFY(WaveformTable::zeroValues(path, true));
        QVERIFY(table.mark(path, true) != before);
        table.refresh(true);
        table.recordChanges();
        QVERIFY(table.beginWrite(true));
        QVERIFY(table.find(1) && table.writeValue(5));
        QVERIFY(!table.commitWrite(false));
        QVERIFY(!table.takeChange());
        // Without the old fields, a changed row the table before does not hold spoils the
        // record: the editor then compares the whole table.
        if (!oldValues) {
            table.refresh(true);
            table.recordChanges(false);
            QVERIFY(table.beginWrite(true));
            QVERIFY(table.commitWrite(table.find(1) && table.writeValue(6)));
            TableImage empty;
            empty.columns = image()->columns;
            QVERIFY(!table.takeChange(&empty));
        }
    }

    // An undo through the open table: only the change's rows are read and written, the
    // bound rows follow without the table read again, and rows another program changed
    // meanwhile are left as they are, nothing written.
    void restoreThroughTheOpenTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("restore.set"));
        QFile::remove(path);
        MakeFile(path, kPlainTable, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
        WaveformTable table;
        table.open(path, true);
        const std::optional<TableImage> before = table.readImage(path, true);
        QVERIFY(table.beginWrite(true));
        QVERIFY(table.commitWrite(table.find(1) &&
                                  table.writeValues(1, 2, [](int a) { return a * 100; })));
        const std::optional<TableImage> after = table.readImage(path, true);
        const std::optional<RowChange> change = DiffTableImages(*before, *after);
        QVERIFY(change && change->before.size() == 2);
        const std::optional<FileMark> mark = table.mark(path, true);

        QCOMPARE(table.restoreRows(path, true, change->after, change->before),
                 RestoreOutcome::Written);
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
        QCOMPARE(table.mark(path, true), mark); // its own connection wrote
        table.refresh(true); // nothing to read again: the bound rows are the file's
        QCOMPARE(Bound(table), (Rows{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
        QCOMPARE(Read(path), (Rows{{0, 1}, {1, 2}, {2, 3}, {3, 4}})); // apart from it too

        // Redone, then another program changes one of the rows: the undo writes nothing.
        QCOMPARE(table.restoreRows(path, true, change->before, change->after),
                 RestoreOutcome::Written);
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 1}, {1, 100}, {2, 200}, {3, 4}}));
        {
            const QtSqlConnection other(path);
            QVERIFY(QSqlQuery(other.database())
                        .exec(QStringLiteral("UPDATE ARB4 SET Value = 7 WHERE Adr = 2")));
        }
        QCOMPARE(table.restoreRows(path, true, change->after, change->before),
                 RestoreOutcome::Changed);
        QCOMPARE(ReadThrough(table, path), (Rows{{0, 1}, {1, 100}, {2, 7}, {3, 4}}));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestWaveformTable)
#include "test_waveform_table.moc"
