#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QtGlobal>

// One row of the heuristics table. The texts point into the table built into the program.
struct HeuristicRule {
    qint64 id = 0;
    QLatin1StringView name;
    QLatin1StringView pattern; // lower case, never empty
    QLatin1StringView severity; // compared exactly: two rows carry a lower-case "critical"
    QLatin1StringView description;

    friend bool operator==(const HeuristicRule&, const HeuristicRule&) = default;
};

// The name-based heuristics layer: which rows of the built-in table have a pattern that occurs
// in a file's name. The table is a constant laid out at build time, so creating a database
// parses and allocates nothing, and one instance may serve any number of threads. It prints
// nothing: the scan that asks says what it found.
class HeuristicsDatabase {
public:
    HeuristicsDatabase() = default;

    // Every row of the table, in table order (2,096 rows; some ids occur twice).
    QList<HeuristicRule> rules() const;

    // The rows whose pattern occurs in the lower-cased name, in table order; a row the table
    // holds twice is returned twice. Pass the file's name, not its folder path.
    QList<HeuristicRule> checkFile(const QString& fileName) const;

    // A row's name and description as text that the program itself holds, which the findings
    // made of the row share however many there are.
    static QString nameText(const HeuristicRule& row);
    static QString descriptionText(const HeuristicRule& row);
};
