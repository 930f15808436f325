#pragma once

#include "readonlypath.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

// A server list file with one row of the test's invoker ("Lobby", 10.0.0.1) after many rows of
// another invoker, so that it spans several pages, then spoilt or held in one way.
class ProblemFile
{
public:
    enum Problem {
        Truncated,        // its second half cut off
        PagesOverwritten, // two pages in the middle turned to noise
        BrokenHeader,     // the first bytes are not SQLite's
        LockedExclusive,  // another connection holds BEGIN EXCLUSIVE: it cannot even be read
        BeingWritten,     // another connection holds BEGIN IMMEDIATE: it can be read, not written
        ReadOnlyFile,
        ReadOnlyFolder,
    };

    ProblemFile(const QString& file, Problem problem, const QString& invoker, const QString& platform)
        : m_file(file)
    {
        write(invoker, platform);
        switch (problem) {
        case Truncated:
            QFile(file).resize(QFileInfo(file).size() / 2);
            break;
        case PagesOverwritten:
            overwrite(2 * kPageSize, 2 * kPageSize);
            break;
        case BrokenHeader:
            overwrite(0, 16);
            break;
        case LockedExclusive:
            hold(QStringLiteral("BEGIN EXCLUSIVE"));
            break;
        case BeingWritten:
            hold(QStringLiteral("BEGIN IMMEDIATE"));
            break;
        case ReadOnlyFile:
            m_readOnly = std::make_unique<ReadOnlyPath>(file);
            break;
        case ReadOnlyFolder:
            m_readOnly = std::make_unique<ReadOnlyPath>(QFileInfo(file).absolutePath());
            break;
        }
        QFile bytes(file);
        if (bytes.open(QIODevice::ReadOnly))
            m_bytes = bytes.readAll();
    }
    ~ProblemFile() { release(); }
    ProblemFile(const ProblemFile&) = delete;
    ProblemFile& operator=(const ProblemFile&) = delete;

    // False when the problem could not be made here (no read-only file for root, say).
    bool holds() const { return !m_readOnly || m_readOnly->isReadOnly(); }
    // The file's bytes once spoilt or held.
    QByteArray bytes() const { return m_bytes; }
    QByteArray bytesNow() const
    {
        QFile bytes(m_file);
        return bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray();
    }
    // Ends a lock or the read-only state.
    void release()
    {
        if (m_holder.isValid()) {
            QSqlQuery(m_holder).exec(QStringLiteral("ROLLBACK"));
            m_holder.close();
            m_holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QLatin1String(kHolder));
        }
        m_readOnly.reset();
    }

private:
    static constexpr int kPageSize = 4096;
    static constexpr const char* kHolder = "problem-file-holder";

    void write(const QString& invoker, const QString& platform)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("problem-file-writer"));
            db.setDatabaseName(m_file);
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA page_size = %1").arg(kPageSize));
            query.exec(QStringLiteral("create table 'matrixServer'( server_uid text , server_name text, server_ip text, "
                                      "server_port int, server_user_name text, server_user_password text, "
                                      "invoker_name text, invoker_platform_name text )"));
            query.exec(QStringLiteral("BEGIN"));
            query.prepare(QStringLiteral("insert into matrixServer values(?, ?, ?, 9010, '', '', ?, ?)"));
            for (int i = 0; i < 200; ++i) {
                for (const QVariant& value : {QVariant(QStringLiteral("{other-%1}").arg(i)),
                                              QVariant(QStringLiteral("Other wall %1 of the control room").arg(i)),
                                              QVariant(QStringLiteral("10.9.%1.%2").arg(i / 250).arg(i % 250)),
                                              QVariant(QStringLiteral("another")), QVariant(QStringLiteral("elsewhere"))})
                    query.addBindValue(value);
                query.exec();
            }
            for (const QVariant& value : {QVariant(QStringLiteral("{lobby}")), QVariant(QStringLiteral("Lobby")),
                                          QVariant(QStringLiteral("10.0.0.1")), QVariant(invoker), QVariant(platform)})
                query.addBindValue(value);
            query.exec();
            query.exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("problem-file-writer"));
    }

    void overwrite(qint64 offset, int length)
    {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
            return;
        QByteArray noise(length, '\0');
        QRandomGenerator random(20); // the same noise every run
        for (char& byte : noise)
            byte = char(random.bounded(256));
        file.write(noise);
    }

    void hold(const QString& begin)
    {
        m_holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kHolder));
        m_holder.setDatabaseName(m_file);
        m_holder.open();
        QSqlQuery query(m_holder);
        query.exec(begin);
        query.exec(QStringLiteral("update matrixServer set server_port = 9011 where server_uid = '{other-0}'"));
    }

    QString m_file;
    QByteArray m_bytes;
    QSqlDatabase m_holder;
    std::unique_ptr<ReadOnlyPath> m_readOnly;
};
