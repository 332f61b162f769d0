#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

#include <string_view>
#include <vector>

// Finds which keywords of a list occur in a text, in one pass over the text. The keywords are
// compiled together into one automaton (a trie of their UTF-16 code units with failure links),
// so a check costs the length of the text and the number of keywords found, however long the
// list: a plain search per keyword made every check of a long list a long wait.
//
// A keyword occurs when its code units stand in the text in a row, exactly as a
// case-sensitive QString::contains finds them. Immutable once built, so one matcher may be
// shared by threads; building it for a long list is for a background thread.
class KeywordMatcher {
public:
    KeywordMatcher() = default;
    explicit KeywordMatcher(const QStringList& keywords);

    // The positions in the list of the keywords that occur in text, ascending: a keyword listed
    // twice is found at both of its positions.
    QList<qsizetype> find(QStringView text) const;

private:
    using Node = quint32;
    static constexpr Node root = 0;

    // The node reached from node by the code unit, or root when there is none (root is never
    // anyone's child).
    Node child(Node node, char16_t unit) const;
    void build(const QStringList& keywords);
    // Sorts the list's positions by keyword into groups of equal keywords.
    void groupKeywords(const QStringList& keywords);
    void buildTrie(const QStringList& keywords);
    void linkFailures();
    std::u16string_view groupText(const QStringList& keywords, quint32 group) const;

    // Nodes are numbered breadth first, so the children of a node are the run of nodes from
    // m_firstChild[node] to m_firstChild[node + 1], in ascending order of their m_unit.
    std::vector<Node> m_firstChild;
    std::vector<char16_t> m_unit;
    // The longest proper suffix of the node's text that is also a node.
    std::vector<Node> m_fail;
    // The nearest node down the failure chain (the node itself excluded) at which a keyword
    // ends; root for none.
    std::vector<Node> m_nextEnd;
    // For a node at which a keyword ends: 1 + that keyword's group, else 0.
    std::vector<quint32> m_group;
    // The list positions of the keywords, grouped by keyword (equal keywords form one group,
    // positions ascending within it); group g is m_positions[m_groupStart[g] .. m_groupStart[g + 1]).
    std::vector<quint32> m_positions;
    std::vector<quint32> m_groupStart;
    // The group of the empty keyword, which every text holds; -1 when the list has none.
    qsizetype m_emptyGroup = -1;
};
