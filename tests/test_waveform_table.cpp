// SPDX-License-Identifier: MIT
// The editor's waveform table on real SQLite files: the bound rows, writes in one
// transaction, fields by name, and a file replaced behind it.
#include "storage/waveform_table.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

namespace {
using Rows = std::vector<std::pair<int, int>>;

// A file holding one table made by the given statement, with these (Adr, Value) rows.
void MakeFile(const QString& path, const QString& createTable, const Rows& rows)
{
    SqlDatabase db;
    QVERIFY(db.create(path));
    QSqlQuery q(db.connection());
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

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestWaveformTable)
#include "test_waveform_table.moc"
