// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>

// A connection of its own to a database file through Qt SQL, the way another program reads
// and writes the file: the program's storage goes through the sqlite3 C API, so a test that
// checks a file with this one checks it with a second, independent client.
class QtSqlConnection
{
public:
    explicit QtSqlConnection(const QString& path) : m_name(NextName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~QtSqlConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QtSqlConnection(const QtSqlConnection&) = delete;
    QtSqlConnection& operator=(const QtSqlConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    static QString NextName()
    {
        static std::atomic<int> counter{0};
        return QStringLiteral("test-qt-sql-%1").arg(++counter);
    }
    QString m_name;
};
