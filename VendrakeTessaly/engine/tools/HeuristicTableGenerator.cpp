// Turns the heuristics table (HeuristicRules.csv) into C++ constants: the rules themselves, an
// Aho-Corasick automaton over their patterns, and the layout of the table's rows as runs of
// ids. Runs at build time; a malformed table stops the build with the line at fault.
//
//   HeuristicTableGenerator <rules.csv> <output.cpp> <output.h>
//
// The table file holds everything about the table, so that the program states its size and
// layout nowhere else. Its first line lays out the rows:
//
//   # runs: 1-899 701-1099 901-1199 1101-1399 1201-1400
//
// The rows are those runs of ids, in order. Where a run goes back over ids already laid out it
// repeats those rules, so a repeated row is the same rule by construction. Each run starts at
// most one past the highest id laid out before it (no id is skipped) and goes beyond it (each
// run brings new rules); the last run ends at the last rule. The second line names the
// columns, and every further line is one rule, ids from 1 upwards.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t longestDescription = 53;
const char* const runsPrefix = "# runs: ";
const char* const header = "id,name,pattern,severity,description";

struct Rule {
    long id = 0;
    std::string name, pattern, severity, description;
};

struct Run {
    long firstId = 0;
    long lastId = 0;
};

struct Table {
    std::vector<Run> runs;
    std::vector<Rule> rules;
    long rowCount = 0;
};

[[noreturn]] void fail(const std::string& where, const std::string& message)
{
    std::cerr << where << ": " << message << '\n';
    std::exit(1);
}

bool printableAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })
        && text.find('"') == std::string::npos && text.find('\\') == std::string::npos;
}

// A whole number of at most nine digits: far more than a table holds, and never too large to read.
bool parseId(const std::string& text, long& id)
{
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    id = std::stol(text);
    return true;
}

// The runs as written ("1-899 701-1099"); how they fit the rules is checked once those are read.
std::vector<Run> parseRuns(const std::string& line, const std::string& where)
{
    if (line.rfind(runsPrefix, 0) != 0)
        fail(where, std::string("the first line must lay out the rows, as in \"") + runsPrefix + "1-100 51-120\"");
    std::vector<Run> runs;
    std::stringstream split(line.substr(std::string(runsPrefix).size()));
    for (std::string text; split >> text;) {
        const std::size_t dash = text.find('-');
        Run run;
        if (dash == std::string::npos || !parseId(text.substr(0, dash), run.firstId)
            || !parseId(text.substr(dash + 1), run.lastId) || run.firstId < 1 || run.firstId > run.lastId)
            fail(where, "the run \"" + text + "\" is not two ids, the first not above the second, as in 51-120");
        runs.push_back(run);
    }
    if (runs.empty())
        fail(where, "no runs of ids are given");
    return runs;
}

std::string idSpan(long first, long last)
{
    return first == last ? "id " + std::to_string(first) : "ids " + std::to_string(first) + "-" + std::to_string(last);
}

// Counts the rows and refuses runs that skip an id, bring no new rule, or do not end at the
// last rule.
long checkRuns(const std::vector<Run>& runs, long ruleCount, const std::string& where)
{
    long laidOut = 0; // the highest id laid out so far
    long rows = 0;
    for (const Run& run : runs) {
        const std::string named = "the run " + std::to_string(run.firstId) + "-" + std::to_string(run.lastId);
        if (run.firstId > laidOut + 1)
            fail(where, named + " skips " + idSpan(laidOut + 1, run.firstId - 1));
        if (run.lastId <= laidOut)
            fail(where, named + " brings no new rule: ids up to " + std::to_string(laidOut) + " are laid out before it");
        if (run.lastId > ruleCount)
            fail(where, named + " goes past the last rule, id " + std::to_string(ruleCount));
        laidOut = run.lastId;
        rows += run.lastId - run.firstId + 1;
    }
    if (laidOut != ruleCount)
        fail(where, "the runs end at id " + std::to_string(laidOut) + ", but the rules go on to id " + std::to_string(ruleCount));
    return rows;
}

Table readTable(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        fail(path, "cannot be read");
    Table table;
    std::vector<Rule>& rules = table.rules;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNumber == 1) {
            table.runs = parseRuns(line, where);
            continue;
        }
        if (lineNumber == 2) {
            if (line != header)
                fail(where, std::string("the second line must be ") + header);
            continue;
        }
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        if (fields.size() != 5)
            fail(where, "expected 5 fields separated by commas (no field may hold a comma)");
        Rule rule;
        try {
            std::size_t used = 0;
            rule.id = std::stol(fields[0], &used);
            if (used != fields[0].size())
                throw std::invalid_argument("id");
        } catch (const std::exception&) {
            fail(where, "the id is not a number");
        }
        rule.name = fields[1];
        rule.pattern = fields[2];
        rule.severity = fields[3];
        rule.description = fields[4];
        if (rule.id != long(rules.size()) + 1)
            fail(where, "ids must run from 1 upwards without gaps, expected " + std::to_string(rules.size() + 1));
        if (rule.name.empty() || !std::all_of(rule.name.begin(), rule.name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            }))
            fail(where, "a name is upper case, digits and underscores");
        if (rule.pattern.empty() || !printableAscii(rule.pattern)
            || std::any_of(rule.pattern.begin(), rule.pattern.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            fail(where, "a pattern is non-empty lower-case printable ASCII without quotes or backslashes");
        static const std::set<std::string> severities {"CRITICAL", "HIGH", "MEDIUM", "LOW", "critical"};
        if (!severities.count(rule.severity))
            fail(where, "unknown severity \"" + rule.severity + "\"");
        if (rule.description.empty() || rule.description.size() > longestDescription || !printableAscii(rule.description))
            fail(where, "a description is printable ASCII of 1 to 53 characters without quotes or backslashes");
        rules.push_back(rule);
    }
    if (rules.empty())
        fail(path, "holds no rules");
    // The automaton names a rule by its index in 16 bits.
    if (rules.size() > 0x10000)
        fail(path, "holds more than 65536 rules");
    table.rowCount = checkRuns(table.runs, long(rules.size()), path + ":1");
    return table;
}

struct Automaton {
    struct Node {
        std::map<char, std::uint32_t> next;
        std::uint32_t fail = 0;
        std::vector<std::uint16_t> outputs;
    };
    std::vector<Node> nodes; // breadth-first order, root first
};

Automaton build(const std::vector<Rule>& rules)
{
    // A trie first, then renumbered breadth-first so that each state's fail target comes earlier.
    std::vector<Automaton::Node> trie(1);
    for (std::size_t index = 0; index < rules.size(); ++index) {
        std::uint32_t state = 0;
        for (const char c : rules[index].pattern) {
            auto found = trie[state].next.find(c);
            if (found == trie[state].next.end()) {
                trie.push_back({});
                found = trie[state].next.emplace(c, std::uint32_t(trie.size() - 1)).first;
            }
            state = found->second;
        }
        trie[state].outputs.push_back(std::uint16_t(index));
    }
    std::vector<std::uint32_t> order {0};
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (const auto& [symbol, target] : trie[order[i]].next)
            order.push_back(target);
    }
    std::vector<std::uint32_t> renumbered(trie.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        renumbered[order[i]] = std::uint32_t(i);
    Automaton automaton;
    automaton.nodes.resize(trie.size());
    for (std::size_t old = 0; old < trie.size(); ++old) {
        Automaton::Node& node = automaton.nodes[renumbered[old]];
        node.outputs = trie[old].outputs;
        for (const auto& [symbol, target] : trie[old].next)
            node.next.emplace(symbol, renumbered[target]);
    }
    auto& nodes = automaton.nodes;
    const auto move = [&](std::uint32_t state, char symbol) {
        for (;;) {
            const auto found = nodes[state].next.find(symbol);
            if (found != nodes[state].next.end())
                return found->second;
            if (state == 0)
                return std::uint32_t(0);
            state = nodes[state].fail;
        }
    };
    for (std::uint32_t state = 0; state < nodes.size(); ++state) {
        for (const auto& [symbol, target] : nodes[state].next) {
            nodes[target].fail = state == 0 ? 0 : move(nodes[state].fail, symbol);
            // Breadth-first, so the fail target's outputs are already complete.
            const auto& inherited = nodes[nodes[target].fail].outputs;
            nodes[target].outputs.insert(nodes[target].outputs.end(), inherited.begin(), inherited.end());
        }
    }
    for (auto& node : nodes)
        std::sort(node.outputs.begin(), node.outputs.end());
    return automaton;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file)
        fail(path, "cannot be written");
}

// The table's size and row layout, as constants the code can size arrays and loops by.
void writeLayout(const Table& table, const std::string& path)
{
    std::ostringstream out;
    out << "// Generated by HeuristicTableGenerator from HeuristicRules.csv. Do not edit.\n"
           "#pragma once\n\n"
           "#include <array>\n\n"
           "namespace HeuristicTable {\n\n"
           "inline constexpr int ruleCount = "
        << table.rules.size()
        << ";\n\n"
           "// The table's rows are these runs of ids, in order.\n"
           "struct Run {\n"
           "    int firstId;\n"
           "    int lastId;\n"
           "};\n"
           "inline constexpr std::array<Run, "
        << table.runs.size() << "> runs {{";
    for (std::size_t i = 0; i < table.runs.size(); ++i)
        out << (i ? ", " : "") << '{' << table.runs[i].firstId << ", " << table.runs[i].lastId << '}';
    out << "}};\n"
           "inline constexpr int rowCount = "
        << table.rowCount
        << ";\n\n"
           "} // namespace HeuristicTable\n";
    writeFile(path, out.str());
}

void writeDefinitions(const std::vector<Rule>& rules, const Automaton& automaton, const std::string& path)
{
    std::ostringstream out;
    out << "// Generated by HeuristicTableGenerator from HeuristicRules.csv. Do not edit.\n"
           "#include \"engine/HeuristicRuleTable.h\"\n\n"
           "namespace HeuristicTable {\n\n";
    out << "const HeuristicRule rules[] = {\n";
    const auto text = [](const std::string& value) {
        return "QLatin1StringView(\"" + value + "\", " + std::to_string(value.size()) + ")";
    };
    for (const Rule& rule : rules) {
        out << "    {" << rule.id << ", " << text(rule.name) << ", " << text(rule.pattern) << ", "
            << text(rule.severity) << ", " << text(rule.description) << "},\n";
    }
    out << "};\nstatic_assert(std::size(rules) == ruleCount);\n\n";
    // The same printable ASCII as UTF-16 literals.
    out << "const RuleText ruleTexts[] = {\n";
    for (const Rule& rule : rules)
        out << "    {u\"" << rule.name << "\", u\"" << rule.description << "\"},\n";
    out << "};\nstatic_assert(std::size(ruleTexts) == ruleCount);\n\n";

    const auto& nodes = automaton.nodes;
    out << "const std::uint32_t rootNext[128] = {";
    for (int c = 0; c < 128; ++c) {
        const auto found = nodes[0].next.find(char(c));
        out << (c % 16 == 0 ? "\n    " : " ") << (found == nodes[0].next.end() ? 0 : found->second) << ',';
    }
    out << "\n};\n\n";

    std::uint32_t edge = 0;
    std::uint32_t output = 0;
    out << "const State states[] = {\n";
    for (const auto& node : nodes) {
        if (node.next.size() > 0xFFFF || node.outputs.size() > 0xFFFF)
            fail(path, "a state has too many edges or outputs");
        out << "    {" << node.fail << ", " << edge << ", " << output << ", " << node.next.size() << ", "
            << node.outputs.size() << "},\n";
        edge += std::uint32_t(node.next.size());
        output += std::uint32_t(node.outputs.size());
    }
    out << "};\n\nconst Edge edges[] = {\n";
    for (const auto& node : nodes) {
        for (const auto& [symbol, target] : node.next)
            out << "    {" << int(symbol) << ", " << target << "},\n";
    }
    out << "};\n\nconst std::uint16_t outputs[] = {\n";
    for (const auto& node : nodes) {
        for (const std::uint16_t rule : node.outputs)
            out << "    " << rule << ",\n";
    }
    out << "};\n\n} // namespace HeuristicTable\n";
    writeFile(path, out.str());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cerr << "usage: HeuristicTableGenerator <rules.csv> <output.cpp> <output.h>\n";
        return 2;
    }
    const Table table = readTable(argv[1]);
    writeDefinitions(table.rules, build(table.rules), argv[2]);
    writeLayout(table, argv[3]);
    return 0;
}
