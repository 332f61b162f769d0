// The work that spreads a folder scan over several threads and delivers its results in order.
#include "TestMain.h"

#include "engine/InOrderWork.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Results of a run, which remember the thread that made them and check where they are freed.
struct TracedBatch {
    // Copying is deleted below, so one construction pairs with one destruction and the count of
    // live batches stays exact.
    TracedBatch();
    ~TracedBatch();
    TracedBatch(const TracedBatch&) = delete;
    TracedBatch& operator=(const TracedBatch&) = delete;
    // Empties the items but leaves madeOn alone: a batch that is reused still belongs to the
    // thread that constructed it.
    void clear() { items.clear(); }

    std::thread::id madeOn = std::this_thread::get_id();
    std::vector<qsizetype> items;
};

// Atomic because batches are made and freed on several threads at once.
std::atomic<int> g_batchesAlive = 0;
std::atomic<int> g_freedElsewhere = 0;

TracedBatch::TracedBatch()
{
    ++g_batchesAlive;
}

TracedBatch::~TracedBatch()
{
    --g_batchesAlive;
    // Runs on the thread that frees the batch, so a mismatch means it was handed to another thread
    // to destroy.
    if (madeOn != std::this_thread::get_id())
        ++g_freedElsewhere;
}

} // namespace

class TestInOrderWork : public QObject {
    Q_OBJECT

private slots:
    void init();
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void stopEndsAtAContiguousPrefix_data();
    void stopEndsAtAContiguousPrefix();
    void workersRunPastASlowItem();
};

void TestInOrderWork::init()
{
    // Qt Test calls init() before each row, so counts left by one row cannot fail the next.
    g_batchesAlive = 0;
    g_freedElsewhere = 0;
}

void TestInOrderWork::resultsComeInOrder_data()
{
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<int>("workers");
    QTest::newRow("nothing") << qsizetype(0) << 4;
    QTest::newRow("one item, many workers") << qsizetype(1) << 8;
    QTest::newRow("one worker") << qsizetype(300) << 1;
    QTest::newRow("more workers than items") << qsizetype(5) << 8;
    QTest::newRow("many items") << qsizetype(5000) << 8;
}

void TestInOrderWork::resultsComeInOrder()
{
    QFETCH(qsizetype, count);
    QFETCH(int, workers);
    std::vector<qsizetype> delivered;
    const std::thread::id caller = std::this_thread::get_id();
    bool deliveredElsewhere = false;
    forEachInOrder<TracedBatch>(
        count, workers, 64, [] { return false; },
        [](qsizetype i, TracedBatch& batch) {
            // Items of uneven cost, so that workers overtake each other.
            if (i % 7 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(i % 50));
            batch.items.push_back(i);
        },
        [&](qsizetype first, qsizetype done, TracedBatch& batch) {
            // Neither this flag nor delivered has a lock. That relies on deliveries being made on
            // the calling thread, which the flag itself checks.
            deliveredElsewhere = deliveredElsewhere || std::this_thread::get_id() != caller;
            // A batch must hold exactly the items it is announced with, starting at first.
            // Returning false ends the run early, which then shows as too few items in the size
            // check below.
            if (qsizetype(batch.items.size()) != done || (done > 0 && batch.items.front() != first))
                return false;
            delivered.insert(delivered.end(), batch.items.begin(), batch.items.end());
            return true;
        });
    QCOMPARE(qsizetype(delivered.size()), count);
    for (qsizetype i = 0; i < count; ++i)
        QCOMPARE(delivered[size_t(i)], i);
    QVERIFY(!deliveredElsewhere);
    // A worker's batches are freed by that worker, never by the thread results are delivered on.
    QCOMPARE(g_batchesAlive.load(), 0);
    // Read after the call has returned, when the workers must have freed all their batches.
    QCOMPARE(g_freedElsewhere.load(), 0);
}

void TestInOrderWork::stopEndsAtAContiguousPrefix_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("byDeliver"); // else stop() turns true
    QTest::newRow("stop, one worker") << 1 << false;
    QTest::newRow("stop, eight workers") << 8 << false;
    QTest::newRow("deliver ends it, eight workers") << 8 << true;
}

void TestInOrderWork::stopEndsAtAContiguousPrefix()
{
    QFETCH(int, workers);
    QFETCH(bool, byDeliver);
    constexpr qsizetype count = 4000;
    // Far enough from both ends that a run which stops at once, or does not stop at all, fails the
    // size checks.
    constexpr qsizetype stopAt = 1234;
    std::atomic<bool> stopped = false;
    std::vector<qsizetype> delivered;
    bool deliveredAfterEnd = false;
    bool ended = false;
    forEachInOrder<TracedBatch>(
        count, workers, 64, [&] { return stopped.load(); },
        [](qsizetype i, TracedBatch& batch) { batch.items.push_back(i); },
        [&](qsizetype, qsizetype done, TracedBatch& batch) {
            // ended is set only just before false is returned, so finding it true here means
            // another delivery came after the one that ended the run.
            deliveredAfterEnd = deliveredAfterEnd || ended;
            for (qsizetype k = 0; k < done; ++k) {
                delivered.push_back(batch.items[size_t(k)]);
                if (delivered.back() == stopAt) {
                    if (byDeliver) {
                        ended = true;
                        return false;
                    }
                    // Only asks for a stop: the rest of this batch is still taken, and later
                    // deliveries are allowed. That is why the size is checked as a range and not
                    // as an exact number.
                    stopped = true;
                }
            }
            return true;
        });
    QVERIFY(!deliveredAfterEnd);
    // Item 1234 was delivered, so with the items from 0 on there are at least 1235.
    QVERIFY(qsizetype(delivered.size()) > stopAt);
    QVERIFY(qsizetype(delivered.size()) < count);
    // Whatever the end point, the items must be 0, 1, 2 and so on without a hole, even though
    // eight workers may have finished later ones first.
    for (qsizetype i = 0; i < qsizetype(delivered.size()); ++i)
        QCOMPARE(delivered[size_t(i)], i);
    QCOMPARE(g_batchesAlive.load(), 0);
    QCOMPARE(g_freedElsewhere.load(), 0);
}

// One item held up keeps no other worker from running ahead, up to the window.
void TestInOrderWork::workersRunPastASlowItem()
{
    constexpr qsizetype window = 512;
    // Four windows, so the window has to move on several times after the slow item is released.
    constexpr qsizetype count = 4 * window;
    std::atomic<qsizetype> doneByOthers = 0;
    std::atomic<qsizetype> mostAhead = 0;
    std::atomic<qsizetype> deliveredSoFar = 0;
    // A plain bool is enough: only the worker that has item 0 writes it, and it is read after the
    // run is over.
    bool releasedInTime = true;
    forEachInOrder<TracedBatch>(
        count, 4, window, [] { return false; },
        [&](qsizetype i, TracedBatch& batch) {
            if (i == 0) {
                // Held until the others have done nearly a window's worth, or for long enough to
                // show that they are waiting for this one.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // The others must finish 512 - 64 = 448 items while item 0 is held. If they were
                // waiting for it, the count would stay short and the loop would give up after 20
                // seconds instead of hanging.
                while (doneByOthers < window - 64 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                releasedInTime = doneByOthers >= window - 64;
            } else {
                ++doneByOthers;
                qsizetype ahead = i - deliveredSoFar.load();
                // Keeps the maximum without a lock. A failed exchange loads the current value into
                // seen, and the loop goes on only while ahead is still larger. With ahead at 310
                // and another thread storing 320 first, seen becomes 320 and the loop ends.
                for (qsizetype seen = mostAhead; ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
                }
            }
            batch.items.push_back(i);
        },
        [&](qsizetype first, qsizetype done, TracedBatch&) {
            // One past the last delivered item, which is the point the distance above is measured
            // from.
            deliveredSoFar = first + done;
            return true;
        });
    QVERIFY(releasedInTime);
    // ... and no further than the window.
    QVERIFY2(mostAhead <= window, qPrintable(QString::number(mostAhead)));
    // The held item may delay the rest but not lose any: all 2048 items are delivered.
    QCOMPARE(deliveredSoFar.load(), count);
}

VENDRAKE_TEST_MAIN_CORE(TestInOrderWork)
#include "tst_inorderwork.moc"
