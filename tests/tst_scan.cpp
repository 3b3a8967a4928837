// Switch scanning's pure parts: the step read from --scan and the line's groups.
#include "scanner.h"

#include <QtTest>

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void stepFromOption_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: --scan alone
        QTest::addColumn<int>("stepMs");       // -1: refused
        QTest::newRow("alone") << QByteArray() << 1500;
        QTest::newRow("1.5") << QByteArray("1.5") << 1500;
        QTest::newRow("comma") << QByteArray("1,25") << 1250;
        QTest::newRow("lowest") << QByteArray("0.5") << 500;
        QTest::newRow("highest") << QByteArray("10") << 10000;
        QTest::newRow("10.000") << QByteArray("10.000") << 10000;
        QTest::newRow("whole") << QByteArray("3") << 3000;
        QTest::newRow("below") << QByteArray("0.499") << -1;
        QTest::newRow("above") << QByteArray("10.001") << -1;
        QTest::newRow("zero") << QByteArray("0") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("plus") << QByteArray("+2") << -1;
        QTest::newRow("unit") << QByteArray("2s") << -1;
        QTest::newRow("point only") << QByteArray("2.") << -1;
        QTest::newRow("leading point") << QByteArray(".5") << -1;
        QTest::newRow("exponent") << QByteArray("1e0") << -1;
        QTest::newRow("finer than 1 ms") << QByteArray("1.0005") << -1;
        QTest::newRow("huge") << QByteArray("99999999999999999999") << -1;
        QTest::newRow("space") << QByteArray(" 2") << -1;
        QTest::newRow("nan") << QByteArray("nan") << -1;
    }
    void stepFromOption()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, stepMs);
        QCOMPARE(ScanStepMs(value.isNull() ? nullptr : value.constData()), stepMs);
    }

    // Groups of five from 0; a last number alone joins the group before it.
    void groupsOfTheLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("21 buttons") << 21 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 20"};
        QTest::newRow("20") << 20 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 14", "da 15 a 19"};
        QTest::newRow("9 (line of 8)") << 9 << QStringList{"da 0 a 4", "da 5 a 8"};
        QTest::newRow("11") << 11 << QStringList{"da 0 a 4", "da 5 a 10"};
        QTest::newRow("12") << 12 << QStringList{"da 0 a 4", "da 5 a 9", "da 10 a 11"};
        QTest::newRow("6 (line of 5)") << 6 << QStringList{"da 0 a 5"};
        QTest::newRow("5") << 5 << QStringList{"da 0 a 4"};
        QTest::newRow("1") << 1 << QStringList{"0"};
        QTest::newRow("none") << 0 << QStringList{};
    }
    void groupsOfTheLine()
    {
        QFETCH(int, count);
        QFETCH(QStringList, groups);
        QStringList got;
        for (const TScanRange& g : ScanGroups(count))
            got << ScanPhrase(g);
        QCOMPARE(got, groups);
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
