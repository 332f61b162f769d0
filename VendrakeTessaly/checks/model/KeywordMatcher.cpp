#include "checks/model/KeywordMatcher.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

namespace {

std::u16string_view unitsOf(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

} // namespace

KeywordMatcher::KeywordMatcher(const QStringList& keywords)
{
    build(keywords);
}

void KeywordMatcher::build(const QStringList& keywords)
{
    groupKeywords(keywords);
    buildTrie(keywords);
    linkFailures();
}

std::u16string_view KeywordMatcher::groupText(const QStringList& keywords, quint32 group) const
{
    return unitsOf(keywords.at(m_positions[m_groupStart[group]]));
}

void KeywordMatcher::groupKeywords(const QStringList& keywords)
{
    const auto keyword = [&keywords](quint32 position) { return unitsOf(keywords.at(position)); };
    m_positions.resize(size_t(keywords.size()));
    std::iota(m_positions.begin(), m_positions.end(), quint32(0));
    // Code-unit order, the order of the trie's edges; equal keywords keep their list order.
    std::stable_sort(m_positions.begin(), m_positions.end(),
                     [&keyword](quint32 a, quint32 b) { return keyword(a) < keyword(b); });
    for (size_t i = 0; i < m_positions.size(); ++i)
        if (i == 0 || keyword(m_positions[i]) != keyword(m_positions[i - 1]))
            m_groupStart.push_back(quint32(i));
    m_groupStart.push_back(quint32(m_positions.size()));
}

void KeywordMatcher::buildTrie(const QStringList& keywords)
{
    const auto groups = quint32(m_groupStart.size() - 1);
    const auto text = [&](quint32 group) { return groupText(keywords, group); };
    // One node for each code unit of a keyword beyond what it shares with the one before it:
    // the arrays are made at their size at once, a long list's largest part.
    size_t nodes = 1;
    for (quint32 group = 0; group < groups; ++group) {
        const std::u16string_view current = text(group);
        const std::u16string_view previous = group > 0 ? text(group - 1) : std::u16string_view();
        const size_t shared = size_t(std::mismatch(current.begin(), current.end(), previous.begin(), previous.end()).first
                                     - current.begin());
        nodes += current.size() - shared;
    }
    m_firstChild.reserve(nodes + 1);
    m_unit.reserve(nodes);
    m_group.reserve(nodes);

    // Breadth first: a node stands for the sorted run of groups that share its text as a prefix,
    // and its children split that run by the next code unit, so they come out in a row and in
    // order without any lookup while building.
    struct Run {
        quint32 first;
        quint32 last;
    };
    std::vector<Run> runs;
    runs.reserve(nodes);
    runs.push_back({0, groups});
    m_unit.push_back(0);
    m_group.push_back(0);
    // The nodes of one depth are a run of numbers: the next depth starts where this one ends.
    size_t depth = 0;
    Node depthEnd = 1;
    for (Node node = 0; node < runs.size(); ++node) {
        if (node == depthEnd) {
            ++depth;
            depthEnd = Node(runs.size());
        }
        m_firstChild.push_back(Node(runs.size()));
        auto [first, last] = runs[node];
        // At most one group of the run ends here: the shortest, first in code-unit order.
        if (first < last && text(first).size() == depth) {
            if (node == root)
                m_emptyGroup = first;
            else
                m_group[node] = first + 1;
            ++first;
        }
        while (first < last) {
            const char16_t unit = text(first)[depth];
            quint32 end = first + 1;
            while (end < last && text(end)[depth] == unit)
                ++end;
            runs.push_back({first, end});
            m_unit.push_back(unit);
            m_group.push_back(0);
            first = end;
        }
    }
    m_firstChild.push_back(Node(runs.size()));
}

void KeywordMatcher::linkFailures()
{
    // A node's failure link is found from its parent's, which breadth-first order has already
    // settled; so has the end chain of any node shallower than the one being linked.
    const size_t nodes = m_unit.size();
    m_fail.assign(nodes, root);
    m_nextEnd.assign(nodes, root);
    for (Node node = 0; node < nodes; ++node) {
        for (Node next = m_firstChild[node]; next < m_firstChild[node + 1]; ++next) {
            Node fail = root;
            if (node != root) {
                for (Node suffix = m_fail[node];; suffix = m_fail[suffix]) {
                    fail = child(suffix, m_unit[next]);
                    if (fail != root || suffix == root)
                        break;
                }
            }
            m_fail[next] = fail;
            m_nextEnd[next] = m_group[fail] ? fail : m_nextEnd[fail];
        }
    }
}

KeywordMatcher::Node KeywordMatcher::child(Node node, char16_t unit) const
{
    const auto begin = m_unit.begin() + m_firstChild[node];
    const auto end = m_unit.begin() + m_firstChild[node + 1];
    const auto found = std::lower_bound(begin, end, unit);
    return found != end && *found == unit ? Node(found - m_unit.begin()) : root;
}

QList<qsizetype> KeywordMatcher::find(QStringView text) const
{
    std::vector<quint32> groups;
    if (m_emptyGroup >= 0)
        groups.push_back(quint32(m_emptyGroup));
    if (!m_firstChild.empty()) {
        // An end reached once has had its whole chain reported with it: each is walked once a text.
        std::unordered_set<Node> reported;
        Node state = root;
        for (const char16_t unit : std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()))) {
            for (;;) {
                const Node next = child(state, unit);
                if (next != root || state == root) {
                    state = next;
                    break;
                }
                state = m_fail[state];
            }
            for (Node end = m_group[state] ? state : m_nextEnd[state]; end != root && reported.insert(end).second;
                 end = m_nextEnd[end])
                groups.push_back(m_group[end] - 1);
        }
    }
    QList<qsizetype> found;
    for (const quint32 group : groups)
        for (quint32 i = m_groupStart[group]; i < m_groupStart[group + 1]; ++i)
            found.append(m_positions[i]);
    std::sort(found.begin(), found.end());
    return found;
}
