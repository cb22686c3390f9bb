// Numbers typed with a decimal point keep their value when the operator's locale writes a decimal
// comma. On Unix QApplication takes LC_NUMERIC from the environment; these tests set it by hand to
// a comma locale, as a German or Russian desktop session would.
#include "numbers.h"
#include "skiporfail.h"
#include "windowfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdlib>

// Switches the whole process to a comma locale, then checks that text with a decimal point keeps
// its value in the parser alone, in the register writes the window sends and in the two-point
// calibration. initTestCase has to get that locale first, since under a point locale the other
// tests would pass without proving anything. cleanupTestCase puts the saved locale back.
class TestDecimalComma : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object: a locale built in it is found through LOCPATH, and the
    // directory is deleted with this member.
    QTemporaryDir m_locales;
    // A copy of the locale's name, because the string setlocale returns may be overwritten by the
    // next call.
    QByteArray m_saved;

    static bool useLocale(const char *name)
    {
        return std::setlocale(LC_NUMERIC, name) && qstrcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    bool useCommaLocale()
    {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (useLocale(name))
                return true;
        }
        // None installed: build one from the system's locale sources, when they are there.
        const QString built = m_locales.filePath(QStringLiteral("de_DE.UTF-8"));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"),
                                                      QStringLiteral("-f"), QStringLiteral("UTF-8"), built});
        // The exit code is not consulted; what counts is that the output path exists.
        if (!localedef.waitForFinished(60000) || !QFileInfo::exists(built))
            return false;
        // The C library looks in LOCPATH for a directory named like the locale, which is why the
        // output is called de_DE.UTF-8 too.
        qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
        return useLocale("de_DE.UTF-8");
    }

private slots:
    void initTestCase()
    {
        m_saved = std::setlocale(LC_NUMERIC, nullptr);
        if (!useCommaLocale())
            SKIP_OR_FAIL_UNDER_CI("no locale with a decimal comma can be set (Debian: the locales package)");
        QVERIFY2(std::strtod("2.5", nullptr) == 2.0, "the C library should now stop at the point");
    }
    void cleanupTestCase() { std::setlocale(LC_NUMERIC, m_saved.constData()); }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("2.5") << "2.5" << 2.5;
        QTest::newRow(".5") << ".5" << 0.5;
        QTest::newRow("-0.25e1") << "-0.25e1" << -2.5;
        QTest::newRow("123.24") << " 123.24 " << 123.24;
        // Overflow counts as a parse that yields infinity, not as a failure.
        QTest::newRow("1e999 still infinite") << "1e999" << qInf();
    }
    void typedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto parsed = numbers::parse(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, value);
    }

    // Each head is address, function, register and value, without the CRC. Cut at the point, every
    // text would send something else: 1.2345 would give 10000 (2710), 1000.7 would give 1000
    // (03e8) and 0.6 would give 0.
    void writesSendTheTypedValue_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("scale 1.2345 is 12345") << "0"
                                               << "1.2345" << QByteArray("01060a003039");
        QTest::newRow("offset 1000.7 rounds to 1001") << "1"
                                                      << "1000.7" << QByteArray("01060a0203e9");
        QTest::newRow("minimum 0.6 rounds to 1") << "3"
                                                 << "0.6" << QByteArray("01060a060001");
    }
    void writesSendTheTypedValue()
    {
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(QByteArray, head);
        WindowFixture f;
        f.type(QStringLiteral("txtsetValue_") + row, text);
        f.click(QStringLiteral("cmdSet_") + row);
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.serial.written.size(), 1);
        QCOMPARE(f.lastWritten().toHex().left(12), head);
    }

    // Cut at the point, the inputs would give 23 / 24 * 10000 = 9583 and 1 * 100 + 5000 = 5100, so
    // both results show whether the fractions survived.
    void calibrationUsesTheFractions()
    {
        WindowFixture f;
        f.type(QStringLiteral("TXTRH"), QStringLiteral("123.24"));
        f.type(QStringLiteral("txtRL"), QStringLiteral("100"));
        f.type(QStringLiteral("txtRA"), QStringLiteral("123"));
        f.type(QStringLiteral("txtRB"), QStringLiteral("99.7"));
        f.click(QStringLiteral("cmdCatalute"));
        QVERIFY(f.messages.shown.isEmpty());
        // LA = floor(23.24 / 23.3 * 10000), OF = floor(0.3 * 100) + 5000.
        QCOMPARE(f.text(QStringLiteral("txtsetValue_4")), QStringLiteral("9974"));
        QCOMPARE(f.text(QStringLiteral("txtsetValue_5")), QStringLiteral("5030"));
    }
};

QTEST_MAIN(TestDecimalComma)
#include "tst_decimalcomma.moc"
