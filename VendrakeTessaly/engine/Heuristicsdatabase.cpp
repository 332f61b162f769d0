#include "engine/Heuristicsdatabase.h"

#include "engine/HeuristicRuleTable.h"

#include <array>
#include <bit>

namespace {

// The table's rows are runs of ids (HeuristicTable::runs, from the first line of
// HeuristicRules.csv). Where a run goes back over ids already laid out it repeats those rules,
// so the repeated rows are identical by construction.
using HeuristicTable::Run;

constexpr int bitWords = (HeuristicTable::ruleCount + 63) / 64;
using RuleBits = std::array<quint64, bitWords>;

// Marks every rule whose pattern occurs in the text: one pass, whatever the table's size.
RuleBits matchingRules(const QString& text)
{
    using namespace HeuristicTable;
    RuleBits found {};
    std::uint32_t state = 0;
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (c >= 128) {
            state = 0;
            continue;
        }
        for (;;) {
            if (state == 0) {
                state = rootNext[c];
                break;
            }
            const State& current = states[state];
            const Edge* edge = edges + current.firstEdge;
            const Edge* const end = edge + current.edgeCount;
            while (edge != end && edge->symbol != char(c))
                ++edge;
            if (edge != end) {
                state = edge->target;
                break;
            }
            state = current.fail;
        }
        const State& reached = states[state];
        for (std::uint32_t i = 0; i < reached.outputCount; ++i) {
            const std::uint16_t rule = outputs[reached.firstOutput + i];
            found[rule / 64] |= quint64(1) << (rule % 64);
        }
    }
    return found;
}

// Appends the rows of one run whose rules are marked, in id order.
void appendRun(const Run& run, const RuleBits& marked, QList<HeuristicRule>& rows)
{
    const int first = run.firstId - 1;
    const int last = run.lastId - 1;
    for (int word = first / 64; word <= last / 64; ++word) {
        quint64 bits = marked[word];
        if (word == first / 64)
            bits &= ~quint64(0) << (first % 64);
        if (word == last / 64 && last % 64 != 63)
            bits &= (quint64(1) << (last % 64 + 1)) - 1;
        while (bits) {
            const int index = word * 64 + std::countr_zero(bits);
            bits &= bits - 1;
            rows.append(HeuristicTable::rules[index]);
        }
    }
}

} // namespace

QList<HeuristicRule> HeuristicsDatabase::rules() const
{
    RuleBits all;
    all.fill(~quint64(0));
    QList<HeuristicRule> rows;
    rows.reserve(HeuristicTable::rowCount);
    for (const Run& run : HeuristicTable::runs)
        appendRun(run, all, rows);
    return rows;
}

QList<HeuristicRule> HeuristicsDatabase::checkFile(const QString& fileName) const
{
    const RuleBits found = matchingRules(fileName.toLower());
    QList<HeuristicRule> rows;
    for (const Run& run : HeuristicTable::runs)
        appendRun(run, found, rows);
    return rows;
}

namespace {

// The table's own text for a row of the table, never freed, so that a string over it copies
// nothing; a copy for a row from elsewhere.
QString programText(const HeuristicRule& row, QStringView HeuristicTable::RuleText::*text, QLatin1StringView given)
{
    if (row.id < 1 || row.id > HeuristicTable::ruleCount || HeuristicTable::rules[row.id - 1] != row)
        return given;
    const QStringView kept = HeuristicTable::ruleTexts[row.id - 1].*text;
    return QString::fromRawData(kept.data(), kept.size());
}

} // namespace

QString HeuristicsDatabase::nameText(const HeuristicRule& row)
{
    return programText(row, &HeuristicTable::RuleText::name, row.name);
}

QString HeuristicsDatabase::descriptionText(const HeuristicRule& row)
{
    return programText(row, &HeuristicTable::RuleText::description, row.description);
}
