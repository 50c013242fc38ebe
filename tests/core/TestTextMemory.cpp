#include "core/TextMemory.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestFiles.h"

#include <QTest>
#include <cstring>

class TestTextMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultingShortOfMemoryLeavesTheTextAlone_data();
    void faultingShortOfMemoryLeavesTheTextAlone();
};

void TestTextMemory::faultingShortOfMemoryLeavesTheTextAlone_data()
{
    QTest::addColumn<int>("failing");
    // Starting its two threads allocates the list of them and each thread's
    // own state, the list growing before the second; every one may fail.
    for (int failing = 1; failing <= 4; ++failing) {
        QTest::addRow("allocation %d fails", failing) << failing;
    }
}

void TestTextMemory::faultingShortOfMemoryLeavesTheTextAlone()
{
    QFETCH(int, failing);
    // Large enough for two threads besides the writer.
    const Text original = TestFiles::randomBytes(16 * 1024 * 1024, 21);
    Text text = AllocateText(original.size());
    std::memcpy(text.data(), original.constData(), original.size());
    {
        const FailingAllocation allocation(failing);
        FaultAhead faulting(text.data(), text.size());
        QVERIFY(allocation.failed());
        faulting.reached(text.size() / 2);
    }
    QCOMPARE(text, original);
}

QTEST_GUILESS_MAIN(TestTextMemory)
#include "TestTextMemory.moc"
