#pragma once

#include "engine/Heuristicsdatabase.h"

// Generated with HeuristicRuleTable.cpp from HeuristicRules.csv: ruleCount, the runs of ids
// that lay out the table's rows, and rowCount.
#include "HeuristicTableLayout.h"

#include <QStringView>

#include <cstdint>

// The heuristics table as data: HeuristicRules.csv, turned into constants at build time by
// HeuristicTableGenerator (the generated definitions are HeuristicRuleTable.cpp in the build
// folder). The table's rows are these rules laid out in runs of ids (see Heuristicsdatabase.cpp).
namespace HeuristicTable {

// The distinct rules, rules[id - 1].
extern const HeuristicRule rules[ruleCount];

// Each rule's name and description again as UTF-16 (ruleTexts[id - 1]), so that the findings a
// scan makes of them can share the program's own text instead of copying it for each.
struct RuleText {
    QStringView name;
    QStringView description;
};
extern const RuleText ruleTexts[ruleCount];

// An Aho-Corasick automaton over the distinct patterns, so that one pass over a name finds
// every pattern in it. Patterns are lower-case ASCII; any other character leads to the root.
struct State {
    std::uint32_t fail; // the longest proper suffix of this state's text that is also a state
    std::uint32_t firstEdge;
    std::uint32_t firstOutput;
    std::uint16_t edgeCount;
    std::uint16_t outputCount;
};
struct Edge {
    char symbol;
    std::uint32_t target;
};

extern const std::uint32_t rootNext[128]; // the root's move for each ASCII character
extern const State states[]; // states[0] is the root
extern const Edge edges[]; // each state's edges, sorted by symbol
// For each state, every rule (as id - 1) whose pattern ends there, also through its fail chain.
extern const std::uint16_t outputs[];

} // namespace HeuristicTable
