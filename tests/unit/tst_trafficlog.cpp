// The traffic log's model (its cap, the dropped count, batched insertion, the problems filter,
// copying) and the CSV file both recordings write (mark, header, quoting, time, decimal point,
// a file that cannot be written).
#include "csvlogfile.h"
#include "csvrows.h"
#include "trafficlogmodel.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

const QDateTime Base(QDate(2026, 12, 15), QTime(9, 0), QTimeZone(8 * 3600));

// Row n carries its number in its bytes, so a test can tell which rows survived.
TrafficRow numberedRow(int n, bool problem = false)
{
    TrafficRow row;
    row.time = Base.addMSecs(n);
    row.direction = Direction::Sent;
    row.bytes = QByteArray::number(n);
    row.result = problem ? QStringLiteral("无应答") : QStringLiteral("正常");
    row.problem = problem;
    return row;
}

QList<TrafficRow> numberedRows(int from, int count)
{
    QList<TrafficRow> rows;
    for (int n = from; n < from + count; ++n)
        rows << numberedRow(n);
    return rows;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTrafficLog : public QObject
{
    Q_OBJECT
private slots:
    // Batches of different sizes past the cap: the newest rows stay, in order, and every row
    // that left is counted.
    void keepsTheLastRowsAndCountsTheRest_data()
    {
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("under the cap") << QList<int>{4000, 5000};
        QTest::newRow("exactly the cap") << QList<int>{10000};
        QTest::newRow("one over") << QList<int>{10000, 1};
        QTest::newRow("many small batches") << QList<int>{3000, 3000, 3000, 3000, 3000};
        QTest::newRow("one batch larger than the cap") << QList<int>{100, 25000};
    }
    void keepsTheLastRowsAndCountsTheRest()
    {
        QFETCH(QList<int>, batches);
        TrafficLogModel model;
        QCOMPARE(model.capacity(), 10000);
        QSignalSpy droppedChanged(&model, &TrafficLogModel::droppedCountChanged);
        int total = 0;
        for (const int size : batches) {
            model.append(numberedRows(total, size));
            model.flush();
            total += size;
            // The first row shown again after older ones left is the new first row.
            QCOMPARE(model.index(0, 2).data().toString(),
                     QString::fromLatin1(model.row(0).bytes.toHex(' ').toUpper()));
            QCOMPARE(model.row(0).bytes, QByteArray::number(qMax(0, total - 10000)));
        }
        const int kept = qMin(total, 10000);
        QCOMPARE(model.rowCount(), kept);
        QCOMPARE(model.droppedCount(), qint64(total - kept));
        if (total > kept)
            QCOMPARE(droppedChanged.last().at(0).toLongLong(), qint64(total - kept));
        else
            QCOMPARE(droppedChanged.count(), 0);
        QCOMPARE(model.row(0).bytes, QByteArray::number(total - kept));
        QCOMPARE(model.row(kept - 1).bytes, QByteArray::number(total - 1));
        QCOMPARE(model.index(kept - 1, 2).data().toString(),
                 QString::fromLatin1(QByteArray::number(total - 1).toHex(' ').toUpper()));
    }

    // Rows wait for their batch: one insertion for everything that came within it, and the rows
    // after it go in with the next.
    void insertsInBatches()
    {
        TrafficLogModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        for (int n = 0; n < 50; ++n)
            model.append({numberedRow(n)});
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 1, 10000);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 49);
        QCOMPARE(model.rowCount(), 50);
        for (int n = 50; n < 55; ++n)
            model.append({numberedRow(n)});
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 2, 10000);
        QCOMPARE(inserted.at(1).at(1).toInt(), 50);
        QCOMPARE(inserted.at(1).at(2).toInt(), 54);
        QCOMPARE(model.row(54).bytes, QByteArray("54"));

        // Past the cap, the oldest rows are removed in one step before the batch goes in.
        TrafficLogModel small(nullptr, 10);
        QSignalSpy removed(&small, &QAbstractItemModel::rowsAboutToBeRemoved);
        small.append(numberedRows(0, 8));
        small.flush();
        small.append(numberedRows(8, 5));
        small.flush();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 2);
        QCOMPARE(small.row(0).bytes, QByteArray("3"));
    }

    // Insertions keep at least the batch interval apart, so that a fast loop repaints a following
    // view once per interval; a row after a quiet spell does not wait for one.
    void batchesKeepTheirIntervalApart()
    {
        TrafficLogModel model;
        constexpr int Interval = 1500;
        model.setBatchInterval(Interval);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        model.append({numberedRow(0)});
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 1, Interval - 200);

        // The second batch cannot go in before the interval has passed (less the 5 % a coarse
        // timer may fire early).
        model.append({numberedRow(1)});
        model.append({numberedRow(2)});
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 2, 10000);
        QVERIFY2(sinceFirst.elapsed() >= Interval * 95 / 100, qPrintable(QString::number(sinceFirst.elapsed())));
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(inserted.at(1).at(2).toInt(), 2);

        QTest::qWait(Interval + 100);
        model.append({numberedRow(3)});
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 3, Interval - 200);
        QCOMPARE(model.rowCount(), 4);
    }

    void problemsOnlyAndCopy()
    {
        TrafficLogModel model;
        model.append({numberedRow(0), numberedRow(1, true), numberedRow(2), numberedRow(3, true)});
        model.flush();
        ProblemsOnlyFilter filter;
        filter.setSourceModel(&model);
        QCOMPARE(filter.rowCount(), 4);
        filter.setProblemsOnly(true);
        QCOMPARE(filter.rowCount(), 2);
        QCOMPARE(filter.mapToSource(filter.index(1, 0)).row(), 3);
        model.append({numberedRow(4, true), numberedRow(5)});
        model.flush();
        QCOMPARE(filter.rowCount(), 3);
        filter.setProblemsOnly(false);
        QCOMPARE(filter.rowCount(), 6);

        const QString text = model.rowsAsText({1, 2});
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split(u'\t'), (QStringList{"09:00:00.001", "发", "31", "无应答", "", ""}));
        QCOMPARE(lines[1].split(u'\t')[2], QStringLiteral("32"));
    }

    void csvFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "正常"
                               << "正常";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        QTest::newRow("leading blank") << " a"
                                       << "\" a\"";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(CsvLogFile::quoted(field), written);
    }

    void isoTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate d(2026, 12, 15);
        QTest::newRow("+08:00") << QDateTime(d, QTime(8, 41, 29, 123), QTimeZone(28800))
                                << "2026-12-15T08:41:29.123+08:00";
        QTest::newRow("-03:30") << QDateTime(d, QTime(23, 5, 0, 7), QTimeZone(-12600))
                                << "2026-12-15T23:05:00.007-03:30";
        QTest::newRow("UTC") << QDateTime(d, QTime(0, 0), Qt::UTC) << "2026-12-15T00:00:00.000+00:00";
    }
    void isoTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(CsvLogFile::isoTime(time), text);
    }

    // The measurement rows, under a locale that writes decimal commas: the file keeps the point.
    void measurementFileUnderADecimalCommaLocale()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.csv"));
        CsvLogFile file;
        QVERIFY(file.open(path, csvrows::measurementHeader()));
        const QDateTime t(QDate(2026, 12, 15), QTime(8, 41, 29, 123), QTimeZone(28800));
        QVERIFY(file.appendRow(csvrows::measurementFields(t, 1, QStringLiteral("23.45"),
                                                          QStringLiteral("26.00"), {0x0929, 0x0A28})));
        // Flushed per row: the bytes are in the file while it is still open.
        const QByteArray written = readAll(path);
        QVERIFY(written.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(written.mid(3), QByteArray("time,address,moisture_percent,temperature_c,registers_hex\r\n"
                                            "2026-12-15T08:41:29.123+08:00,1,23.45,26.00,0929 0A28\r\n"));

        TrafficRow row = numberedRow(1);
        row.responseMs = 12.3;
        row.description = QStringLiteral("水分 23.45 %  温度 26.00 ℃");
        QCOMPARE(csvrows::trafficFields(row).at(5), QStringLiteral("12.3"));
        QLocale::setDefault(saved);
    }

    void savedLogReadsBack()
    {
        TrafficLogModel model;
        TrafficRow row = numberedRow(0);
        row.bytes = QByteArray::fromHex("01030409290a282ed9");
        row.direction = Direction::Received;
        row.description = QStringLiteral("水分 23.45 %, 温度 26.00 ℃");
        row.responseMs = 7.25;
        model.append({row});
        model.flush();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        QVERIFY(model.saveCsv(path));
        const QString text = QString::fromUtf8(readAll(path).mid(3));
        QCOMPARE(text, QStringLiteral("time,direction,bytes_hex,outcome,description,response_ms,hint\r\n"
                                      "2026-12-15T09:00:00.000+08:00,收,01 03 04 09 29 0A 28 2E D9,正常,"
                                      "\"水分 23.45 %, 温度 26.00 ℃\",7.3,\r\n"));
    }

    // A file that cannot be written says so once, and the recording stops.
    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("full disk") << "/dev/full";
        QTest::newRow("missing directory") << "/nonexistent-kt-dir/log.csv";
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(QString, path);
        if (!QFile::exists(QStringLiteral("/dev/full")) && path == QLatin1String("/dev/full"))
            QSKIP("no /dev/full here");
        CsvLogFile file;
        QSignalSpy failed(&file, &CsvLogFile::failed);
        QVERIFY(!file.open(path, csvrows::trafficHeader()));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), path);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QVERIFY(!file.isOpen());
        QVERIFY(!file.appendRow({QStringLiteral("x")}));
        QVERIFY(!file.appendRow({QStringLiteral("y")}));
        QCOMPARE(failed.count(), 1);

        TrafficLogModel model;
        model.append({numberedRow(0)});
        model.flush();
        QString reason;
        QVERIFY(!model.saveCsv(path, &reason));
        QVERIFY(!reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
