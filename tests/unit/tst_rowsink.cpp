// The field logger's rows as a file holds them: the columns, a sensor's name and values, the
// outcome's word, one header in a file that is appended to.
#include "rowsink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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
