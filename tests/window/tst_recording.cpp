// What 记录数据到 CSV… and the trend keep of a poll: measurements only, from answers the line
// monitor found sound, moisture and temperature by register number whatever box they landed in.
#include "measurementtools.h"
#include "referencecrc.h"
#include "tappedmonitor.h"
#include "trendwindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>


namespace {

class ChosenPath : public SaveDialog
{
public:
    QString path;
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return path; }
};

// Data rows of a CSV file (header and mark skipped), fields split.
QList<QStringList> csvRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).split(u',');
    }
    return rows;
}

// The client area over the fake line with its monitor listening, the tools around it recording.
struct Recording
{
    WindowFixture f;
    TappedMonitor monitor{f.serial};
    ChosenPath dialog;
    QTemporaryDir dir;
    MeasurementTools tools{f.window(), f.serial, monitor, f.messages, nullptr, &dialog};

    Recording()
    {
        dialog.path = dir.filePath(QStringLiteral("r.csv"));
        tools.recordAction()->trigger();
    }
    // One poll of count registers from start, answered in two pieces.
    void poll(const QString &start, const QString &count, const QByteArray &answer)
    {
        f.type(QStringLiteral("txtStartID"), start);
        f.type(QStringLiteral("txtDataLength"), count);
        f.click(QStringLiteral("comDoOnce"));
        f.serial.receive(answer.left(3));
        f.serial.receive(answer.mid(3));
    }
    // The points of the trend's moisture (0) or temperature (1) line; the window draws what it
    // holds when it is shown.
    QList<QPointF> plotted(int line)
    {
        tools.showTrend();
        auto *chart = tools.trendWindow()->findChild<QChartView *>(QStringLiteral("trendChart"));
        if (!chart || chart->chart()->series().size() != 2)
            return {};
        return static_cast<QLineSeries *>(chart->chart()->series()[line])->points();
    }
    QList<QStringList> rows()
    {
        tools.recordAction()->trigger(); // stops, which flushes the file
        return csvRows(dialog.path);
    }
};

QByteArray sound(const char *hex)
{
    return withReferenceCrc(QByteArray::fromHex(hex));
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT
private slots:
    // Rows named by the answer. The value boxes show what they always have; the row and the plot
    // take register 0 as moisture and register 1 as temperature, and leave out what the poll did
    // not read.
    void soundAnswers_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields"); // address, moisture, temperature, registers
        QTest::addColumn<QString>("box0");       // what the moisture box then shows

        QTest::newRow("0103040d80ff06") << "0" << "2" << sound("0103040d80ff06")
                                        << QStringList{"1", "34.56", "-02.50", "0D80 FF06"} << "34.56";
        QTest::newRow("0103020929: moisture alone") << "0" << "1" << sound("0103020929")
                                                   << QStringList{"1", "23.45", "", "0929"} << "23.45";
        // From register 1 the temperature fills the moisture box; the parameters after it are not
        // measurements.
        QTest::newRow("0103080a28000200030004: from register 1")
            << "1" << "4" << sound("0103080a28000200030004")
            << QStringList{"1", "", "26.00", "0A28 0002 0003 0004"} << "26.00";
    }
    void soundAnswers()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);
        QFETCH(QString, box0);

        Recording r;
        QVERIFY(r.tools.isRecording());
        r.poll(start, count, answer);
        QCOMPARE(r.f.text(QStringLiteral("txtValue_0")), box0);

        const QList<QStringList> rows = r.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(1), fields);

        // The trend plots the same values; a register the poll did not read is no point.
        for (int line : {0, 1}) {
            const QList<QPointF> points = r.plotted(line);
            const QString &value = fields[1 + line];
            QCOMPARE(points.size(), value.isEmpty() ? 0 : 1);
            if (!value.isEmpty())
                QCOMPARE(float(points[0].y()), value.toFloat());
        }
    }

    // Answers the boxes may still take apart, but that hold no measurement: neither a row nor a
    // point comes of them.
    void noMeasurement_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QByteArray>("answer");

        QByteArray wrongCrc = sound("0103040d80ff06");
        wrongCrc[wrongCrc.size() - 1] = char(wrongCrc.back() ^ 0x5A);
        QTest::newRow("wrong CRC") << "0" << "2" << false << wrongCrc;
        QTest::newRow("0103040000000000 with a CRC of zeros") << "0" << "2" << false
                                                             << QByteArray::fromHex("01030400000000" "0000");
        // From register 2 on the words are parameters, though they land in the value boxes.
        QTest::newRow("from register 2") << "2" << "2" << false << sound("0103040001000200");
        // An answer from address 5 to a poll of address 1 fills the boxes but is not this sensor's.
        QTest::newRow("wrong address") << "0" << "2" << false << sound("0503040d80ff06");
        // The adapter echoes and 去除回显 is off: the request's own copy comes first.
        QTest::newRow("echo") << "0" << "2" << true << sound("0103040d80ff06");
    }
    void noMeasurement()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(bool, echo);
        QFETCH(QByteArray, answer);

        Recording r;
        if (echo) {
            r.f.type(QStringLiteral("txtStartID"), start);
            r.f.type(QStringLiteral("txtDataLength"), count);
            r.f.click(QStringLiteral("comDoOnce"));
            r.f.serial.receive(r.f.lastWritten() + answer);
        } else {
            r.poll(start, count, answer);
        }
        QCOMPARE(r.rows(), QList<QStringList>());
        QCOMPARE(r.plotted(0), QList<QPointF>());
        QCOMPARE(r.plotted(1), QList<QPointF>());
    }

    // While the scan or the bus overview has the line, the same read is theirs: the window's
    // outstanding poll is not what it answers.
    void lentLineRecordsNothing()
    {
        Recording r;
        r.f.state().lineLent = true;
        r.poll("0", "2", sound("0103040d80ff06"));
        QCOMPARE(r.rows(), QList<QStringList>());
        QCOMPARE(r.plotted(0), QList<QPointF>());
    }

    void cancelledDialogRecordsNothing()
    {
        WindowFixture f;
        TappedMonitor monitor(f.serial);
        ChosenPath dialog; // an empty path: cancelled
        MeasurementTools tools(f.window(), f.serial, monitor, f.messages, nullptr, &dialog);
        tools.recordAction()->trigger();
        QVERIFY(!tools.recordAction()->isChecked());
        QVERIFY(!tools.isRecording());
        QVERIFY(f.messages.shown.isEmpty());
    }

    // A sound answer after a broken one is recorded: the verdict belongs to one poll only.
    void soundAfterBroken()
    {
        Recording r;
        r.poll("0", "2", QByteArray::fromHex("01030400000000" "0000"));
        r.poll("0", "2", sound("0103040929 0a28"));
        const QList<QStringList> rows = r.rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(2, 2), (QStringList{"23.45", "26.00"}));
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
