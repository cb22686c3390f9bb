// The field logger's rows as a file holds them: the columns, a sensor's name and values, the
// outcome's word, one header in a file that is appended to; rows whole or not at all when the file
// cannot grow (a size limit of this process's own stands for a full disk), a torn tail never joined.
#include "rowfile.h"
#include "rowsink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

using namespace fieldlog;

namespace {

const QString Time = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d");

FieldReading reading(const QString &name, int address, modbus::Outcome outcome,
                     std::optional<double> moisture = {}, std::optional<double> temperature = {})
{
    FieldReading r;
    r.sensor = {QStringLiteral("north"), address, name, {}};
    r.timeNs = 1765792122987000000; // 2025-12-15T09:48:42.987Z
    r.outcome = outcome;
    r.moisturePercent = moisture;
    r.temperatureC = temperature;
    return r;
}

QString contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This process's file size limit lowered for the life of the object; a write past it fails with
// EFBIG (SIGXFSZ ignored, as the logger ignores it) instead of ending the test.
class SizeLimit
{
public:
    explicit SizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~SizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved = {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

class TestRowSink : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<RowFormat>("format");
        QTest::addColumn<QString>("expected"); // a pattern; TIME stands for a row's time

        QTest::newRow("csv") << RowFormat::Csv
                             << QStringLiteral(
                                    "time,bus,address,name,moisture_percent,temperature_c,outcome\n"
                                    "TIME,north,3,\"bed 1, east\",23.45,-1.50,ok\n"
                                    "TIME,north,5,,,,no_answer\n"
                                    "TIME,north,7,,,,bad_crc\n");
        QTest::newRow("jsonl")
            << RowFormat::JsonLines
            << QStringLiteral("{\"time\":\"TIME\",\"bus\":\"north\",\"address\":3,\"name\":\"bed 1, east\","
                              "\"moisture_percent\":23.45,\"temperature_c\":-1.50,\"outcome\":\"ok\"}\n"
                              "{\"time\":\"TIME\",\"bus\":\"north\",\"address\":5,\"name\":null,"
                              "\"moisture_percent\":null,\"temperature_c\":null,\"outcome\":\"no_answer\"}\n"
                              "{\"time\":\"TIME\",\"bus\":\"north\",\"address\":7,\"name\":null,"
                              "\"moisture_percent\":null,\"temperature_c\":null,\"outcome\":\"bad_crc\"}\n");
    }
    void rows()
    {
        QFETCH(RowFormat, format);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows"));
        {
            RowSink sink({format, path});
            QString error;
            QVERIFY2(sink.open(&error), qPrintable(error));
            sink.write(reading(QStringLiteral("bed 1, east"), 3, modbus::Outcome::Normal, 23.45, -1.5));
            sink.write(reading(QString(), 5, modbus::Outcome::NoAnswer));
            // Each row is on disk as soon as it is written, not when the sink goes.
            QCOMPARE(contents(path).count(u'\n'), format == RowFormat::Csv ? 3 : 2);
        }
        {
            // A second run appends, and a CSV file keeps its one header.
            RowSink sink({format, path});
            QString error;
            QVERIFY2(sink.open(&error), qPrintable(error));
            sink.write(reading(QString(), 7, modbus::Outcome::WrongCrc));
            QVERIFY(sink.problem().isEmpty());
        }
        const QString pattern = QRegularExpression::escape(expected).replace(QLatin1String("TIME"), Time);
        QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'))
                     .match(contents(path))
                     .hasMatch(),
                 qPrintable(contents(path)));
    }

    // What a file holds after one row, given what it held before and how far it may grow.
    void wholeRows_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<qint64>("limit"); // 0: none
        QTest::addColumn<bool>("written");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("empty file") << QByteArray() << qint64(0) << true << QByteArray("row 2\n");
        QTest::newRow("ends in a newline")
            << QByteArray("row 1\n") << qint64(0) << true << QByteArray("row 1\nrow 2\n");
        QTest::newRow("torn tail stands alone")
            << QByteArray("row 1\nro") << qint64(0) << true << QByteArray("row 1\nro\nrow 2\n");
        // The kernel takes what fits below the limit, then refuses the rest.
        QTest::newRow("cut short is taken back")
            << QByteArray("row 1\n") << qint64(9) << false << QByteArray("row 1\n");
        QTest::newRow("torn tail, cut short")
            << QByteArray("row 1\nro") << qint64(10) << false << QByteArray("row 1\nro");
        QTest::newRow("no room at all")
            << QByteArray("row 1\n") << qint64(6) << false << QByteArray("row 1\n");
    }
    void wholeRows()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, limit);
        QFETCH(bool, written);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows"));
        QVERIFY(writeBytes(path, before));
        RowFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        QCOMPARE(file.wasEmpty(), before.isEmpty());
        {
            std::optional<SizeLimit> bound;
            if (limit > 0) {
                bound.emplace(rlim_t(limit));
                QVERIFY(bound->isSet());
            }
            QCOMPARE(file.append("row 2\n"), written);
            if (!written)
                QCOMPARE(file.error(), EFBIG);
        }
        QCOMPARE(bytesOf(path), after);
        // Once the file may grow again the next row lands whole, on a line of its own.
        QVERIFY(file.append("row 3\n"));
        QCOMPARE(bytesOf(path), after + (after.endsWith('\n') ? "" : "\n") + "row 3\n");
    }

    // A CSV header that could not go out goes with the next row, and only once.
    void headerAfterFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows.csv"));
        RowSink sink({RowFormat::Csv, path});
        QString error;
        QVERIFY2(sink.open(&error), qPrintable(error));
        {
            SizeLimit bound(20);
            QVERIFY(bound.isSet());
            sink.write(reading(QString(), 3, modbus::Outcome::NoAnswer));
        }
        QCOMPARE(bytesOf(path), QByteArray());
        QVERIFY2(sink.problem().startsWith(QStringLiteral("cannot write rows to %1: ").arg(path)),
                 qPrintable(sink.problem()));
        sink.write(reading(QString(), 3, modbus::Outcome::NoAnswer));
        sink.write(reading(QString(), 4, modbus::Outcome::NoAnswer));
        const QList<QByteArray> lines = bytesOf(path).split('\n');
        QCOMPARE(lines.size(), 4); // the header, two rows, and the empty rest after the last newline
        QCOMPARE(lines[0], QByteArray("time,bus,address,name,moisture_percent,temperature_c,outcome"));
        QVERIFY(lines[1].endsWith(",north,3,,,,no_answer"));
        QVERIFY(lines[2].endsWith(",north,4,,,,no_answer"));
    }

    // What the logger says of an output's lost rows: the reason while they are lost, the count and
    // the times of the first and the last once rows go out again, then nothing.
    void lossMessages_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("resumed");

        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1
                             << QStringLiteral(
                                    "writing rows to f.csv again: 1 row lost between FIRST and LAST");
        QTest::newRow("three") << 3
                               << QStringLiteral(
                                      "writing rows to f.csv again: 3 rows lost between FIRST and LAST");
    }
    void lossMessages()
    {
        QFETCH(int, lost);
        QFETCH(QString, resumed);
        RowLoss loss(QStringLiteral("f.csv"));
        const qint64 first = 1765792122987000000;
        const qint64 second = 1000000000;
        for (int i = 0; i < lost; ++i) {
            const int error = i == 0 ? ENOSPC : EFBIG;
            loss.lost(first + i * second, error);
            QCOMPARE(loss.problem(),
                     QStringLiteral("cannot write rows to f.csv: %1; rows are lost until it can")
                         .arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        loss.written();
        QCOMPARE(loss.problem(), QString(resumed)
                                     .replace(QLatin1String("FIRST"), rowTimeAt(first))
                                     .replace(QLatin1String("LAST"), rowTimeAt(first + (lost - 1) * second)));
        loss.written();
        QVERIFY(loss.problem().isEmpty());
    }

    void unwritablePath()
    {
        RowSink sink({RowFormat::Csv, QStringLiteral("/nonexistent-folder/rows.csv")});
        QString error;
        QVERIFY(!sink.open(&error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRowSink)
#include "tst_rowsink.moc"
