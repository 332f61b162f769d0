// The list model the screens' lists are made of: roles from the row type's properties, each
// change told as the rows it touches (what a view needs to keep its delegates), and the keyed
// update that keeps a row whose key stays. A model tester watches every change for
// inconsistent signals.
#include "TestMain.h"

#include "platform/ListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

// Drives a ListModel of small readings through edits and compares both the rows it ends with and
// the signals it sent. Text such as "a=1 b=2" becomes rows through readings(), and textOf() turns
// the model's rows back into text to compare. A Told attached to the model writes down each signal
// as a line, so a test can check the exact order and extent of what a view hears. The table-driven
// tests fill the model first and attach the tester and the Told afterwards, and the last test
// feeds random lists to update() on one model.
struct Reading {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int value MEMBER value)
    Q_PROPERTY(QString label READ label)

public:
    QString key;
    int value = 0;

    // Computed from both members, so a new value changes this property as well. That is why the
    // expected lines name "value,label" together.
    QString label() const { return key + QLatin1Char('=') + QString::number(value); }
};

using Readings = QList<Reading>;
using Change = std::function<void(ListModel<Reading>&)>;

namespace {

// "a=1 b=2": one reading a word.
Readings readings(const char* text)
{
    Readings rows;
    // Skipping empty parts makes an empty text give no rows instead of one broken row.
    for (const QString& word : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char('='));
        // Each word needs its '=', since at(1) requires a second part. A value that is no number
        // becomes 0.
        rows.append({parts.at(0), parts.at(1).toInt()});
    }
    return rows;
}

// The reverse of readings(): rows a=1 and b=2 give "a=1 b=2" again, and no rows give an empty
// text.
QString textOf(const Readings& rows)
{
    QStringList words;
    for (const Reading& row : rows)
        words << row.label();
    return words.join(QLatin1Char(' '));
}

// What a view is told, one line a signal.
class Told {
public:
    // The lambdas keep this object's address, so a Told must stay where it was made and the model
    // must send nothing once it is gone. The model is the context of the connections, which
    // therefore end with it.
    explicit Told(GadgetListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex&, int first, int last) {
            lines << QStringLiteral("inserted %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex&, int first, int last) {
            lines << QStringLiteral("removed %1-%2").arg(first).arg(last);
        });
        // The destination is counted as the rows stood before the move, so the last of three rows
        // going to the top reads "moved 2 before 0".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int before) {
                             lines << QStringLiteral("moved %1 before %2").arg(first).arg(before);
                         });
        // Role numbers are written as names, in the order the signal carries them. The expected
        // lines thus fix the order of the roles too.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, &model](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             QStringList names;
                             for (int role : roles)
                                 names << QString::fromLatin1(model.roleNames().value(role));
                             lines << QStringLiteral("changed %1-%2 %3").arg(from.row()).arg(to.row()).arg(names.join(QLatin1Char(',')));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { lines << QStringLiteral("reset"); });
        // Recorded apart from the row signals, so a test sees whether the count was announced, how
        // often, and that it came after the rows.
        QObject::connect(&model, &GadgetListModel::countChanged, &model, [this] { lines << QStringLiteral("count"); });
    }

    QStringList lines;
};

} // namespace

class TestListModel : public QObject {
    Q_OBJECT

private slots:
    void rolesAreTheRowsProperties();
    void changesAreToldRowByRow_data();
    void changesAreToldRowByRow();
    void updateKeepsRowsByKey_data();
    void updateKeepsRowsByKey();
    void updateReachesAnyList();
};

void TestListModel::rolesAreTheRowsProperties()
{
    ListModel<Reading> model;
    model.reset(readings("a=1 b=2"));
    // Exactly the three properties of Reading: the display and edit roles that Qt's models name by
    // default are not among them.
    QCOMPARE(model.roleNames().values().size(), 3);
    const int key = model.roleOf("key");
    const int value = model.roleOf("value");
    const int label = model.roleOf("label");
    // Numbers above Qt::UserRole cannot clash with Qt's own roles, and -1 for an unknown name is
    // no valid role.
    QVERIFY(key > Qt::UserRole && value > Qt::UserRole && label > Qt::UserRole);
    QCOMPARE(model.roleOf("missing"), -1);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.property("count").toInt(), 2);
    QCOMPARE(model.data(model.index(1), key).toString(), QStringLiteral("b"));
    QCOMPARE(model.data(model.index(1), value).toInt(), 2);
    // A property read through its function is a role like the others.
    QCOMPARE(model.data(model.index(0), label).toString(), QStringLiteral("a=1"));
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // Row 2 is one past the end, so its index is invalid and data() has to answer with an invalid
    // variant.
    QVERIFY(!model.data(model.index(2), key).isValid());
    // A flat list has no rows below a row; any other answer would make it look like a tree.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

void TestListModel::changesAreToldRowByRow_data()
{
    QTest::addColumn<Readings>("before");
    // The edit itself is a cell of the table. Rows wrap their lambda in Change because a bare
    // lambda has a type of its own, which would not match the column.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("prepend") << readings("a=1 b=2") << Change([](auto& m) { m.prepend({"c", 3}); }) << "c=3 a=1 b=2"
                             << QStringList{"inserted 0-0", "count"};
    QTest::newRow("append") << readings("a=1") << Change([](auto& m) { m.append({"b", 2}); }) << "a=1 b=2"
                            << QStringList{"inserted 1-1", "count"};
    // Going from b=2 to b=5 alters value and label but not key, so key is missing from the roles
    // told.
    QTest::newRow("replace one value") << readings("a=1 b=2")
                                       << Change([](auto& m) { m.replace(1, {"b", 5}); }) << "a=1 b=5"
                                       << QStringList{"changed 1-1 value,label"};
    // An equal row must cause no signal at all, or views would refresh for nothing.
    QTest::newRow("replace with an equal row") << readings("a=1 b=2")
                                               << Change([](auto& m) { m.replace(0, {"a", 1}); }) << "a=1 b=2"
                                               << QStringList();
    QTest::newRow("remove one") << readings("a=1 b=2 c=3") << Change([](auto& m) { m.removeAt(1); }) << "a=1 c=3"
                                << QStringList{"removed 1-1", "count"};
    // The two rows past the limit go in one removal, 2-3, and not in one signal each.
    QTest::newRow("cut to two") << readings("a=1 b=2 c=3 d=4") << Change([](auto& m) { m.cut(2); }) << "a=1 b=2"
                                << QStringList{"removed 2-3", "count"};
    QTest::newRow("cut a shorter list") << readings("a=1") << Change([](auto& m) { m.cut(2); }) << "a=1" << QStringList();
    QTest::newRow("prepend, then cut to a limit")
        << readings("a=1 b=2") << Change([](auto& m) {
               // Two rows become c, a, b; the cut to 2 then drops row 2, which is b. The count is
               // told after each step, though it ends at 2 as it began.
               m.prepend({"c", 3});
               m.cut(2);
           })
        << "c=3 a=1" << QStringList{"inserted 0-0", "count", "removed 2-2", "count"};
    QTest::newRow("reset") << readings("a=1") << Change([](auto& m) { m.reset(readings("b=2 c=3")); }) << "b=2 c=3"
                           << QStringList{"reset", "count"};
    // One row replaces one row, so the reset is told but the count is not.
    QTest::newRow("reset to as many rows") << readings("a=1") << Change([](auto& m) { m.reset(readings("b=2")); })
                                           << "b=2" << QStringList{"reset"};
    QTest::newRow("clear") << readings("a=1") << Change([](auto& m) { m.clear(); }) << "" << QStringList{"reset", "count"};
    // Clearing what is already empty must stay silent, without even a reset.
    QTest::newRow("clear an empty list") << Readings() << Change([](auto& m) { m.clear(); }) << "" << QStringList();
}

void TestListModel::changesAreToldRowByRow()
{
    QFETCH(Readings, before);
    QFETCH(Change, change);
    QFETCH(QString, after);
    QFETCH(QStringList, told);

    ListModel<Reading> model;
    // Filled before the Told is attached, so the reset and count of this preparation do not show
    // up in its lines.
    model.reset(before);
    // In this mode an inconsistent signal or index fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Told view(model);
    change(model);
    QCOMPARE(textOf(model.rows()), after);
    QCOMPARE(view.lines, told);
}

void TestListModel::updateKeepsRowsByKey_data()
{
    QTest::addColumn<Readings>("before");
    QTest::addColumn<Readings>("after");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("the same rows") << readings("a=1 b=2") << readings("a=1 b=2") << QStringList();
    QTest::newRow("a value changes") << readings("a=1 b=2") << readings("a=1 b=7")
                                     << QStringList{"changed 1-1 value,label"};
    QTest::newRow("a new key in the middle") << readings("a=1 c=3") << readings("a=1 b=2 c=3")
                                             << QStringList{"inserted 1-1", "count"};
    // b and c are neighbours, so one removal covers rows 1-2.
    QTest::newRow("keys gone") << readings("a=1 b=2 c=3 d=4") << readings("a=1 d=4")
                               << QStringList{"removed 1-2", "count"};
    // c is found at row 2 and moved to the top, then its value goes from 3 to 9 at its new row 0.
    // After that a and b already stand in place and cause no signal.
    QTest::newRow("a row moves up") << readings("a=1 b=2 c=3") << readings("c=9 a=1 b=2")
                                    << QStringList{"moved 2 before 0", "changed 0-0 value,label"};
    // New rows are told one by one, but the count only once, when the update is done.
    QTest::newRow("from empty") << Readings() << readings("a=1 b=2")
                                << QStringList{"inserted 0-0", "inserted 1-1", "count"};
    QTest::newRow("to empty") << readings("a=1 b=2") << Readings() << QStringList{"removed 0-1", "count"};
    // The first a pairs with the first and the second with the second, both unchanged; only the
    // third has no partner and is inserted at row 2.
    QTest::newRow("a shared key, matched in order") << readings("a=1 a=2") << readings("a=1 a=2 a=3")
                                                    << QStringList{"inserted 2-2", "count"};
}

void TestListModel::updateKeepsRowsByKey()
{
    QFETCH(Readings, before);
    QFETCH(Readings, after);
    QFETCH(QStringList, told);

    ListModel<Reading> model;
    model.reset(before);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Told view(model);
    // Only the key decides which old row a new one continues; differences in the other properties
    // become a dataChanged.
    model.update(after, [](const Reading& row) { return row.key; });
    QCOMPARE(textOf(model.rows()), textOf(after));
    QCOMPARE(view.lines, told);
}

void TestListModel::updateReachesAnyList()
{
    // Random lists over few keys, so that keys are shared, kept, moved, dropped and added at once.
    QRandomGenerator random(38);
    // Up to seven rows over the keys a to e with values 0 to 2, so a list of six or more is bound
    // to repeat a key. Captured by reference, the generator moves on with each call.
    const auto randomReadings = [&random] {
        Readings rows;
        for (int i = random.bounded(8); i > 0; --i)
            rows.append({QString(QChar(u'a' + random.bounded(5))), random.bounded(3)});
        return rows;
    };
    ListModel<Reading> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The model is not emptied between rounds: each list is the starting point for the next, and
    // only the first update starts from nothing.
    for (int round = 0; round < 500; ++round) {
        const Readings target = randomReadings();
        model.update(target, [](const Reading& row) { return row.key; });
        QCOMPARE(textOf(model.rows()), textOf(target));
        QCOMPARE(model.rowCount(), target.size());
    }
}

VENDRAKE_TEST_MAIN_CORE(TestListModel)
#include "tst_listmodel.moc"
