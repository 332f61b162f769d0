// Turns the heuristics table (HeuristicRules.csv) into C++ constants: the rules themselves and
// an Aho-Corasick automaton over their patterns. Runs at build time; a malformed table stops
// the build with the line at fault.
//
//   HeuristicTableGenerator <rules.csv> <output.cpp>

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

constexpr int expectedRules = 1400;
constexpr std::size_t longestDescription = 53;
const char* const header = "id,name,pattern,severity,description";

struct Rule {
    long id = 0;
    std::string name, pattern, severity, description;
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

std::vector<Rule> readRules(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        fail(path, "cannot be read");
    std::vector<Rule> rules;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNumber == 1) {
            if (line != header)
                fail(where, std::string("the first line must be ") + header);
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
    if (rules.size() != expectedRules)
        fail(path, "expected " + std::to_string(expectedRules) + " rules, found " + std::to_string(rules.size()));
    return rules;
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

void write(const std::vector<Rule>& rules, const Automaton& automaton, const std::string& path)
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

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file)
        fail(path, "cannot be written");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: HeuristicTableGenerator <rules.csv> <output.cpp>\n";
        return 2;
    }
    const std::vector<Rule> rules = readRules(argv[1]);
    write(rules, build(rules), argv[2]);
    return 0;
}
