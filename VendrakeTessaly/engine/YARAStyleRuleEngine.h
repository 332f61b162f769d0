#pragma once

#include "engine/LiteralSearch.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class ScannedFile;

// One typed condition of a rule. Registry keys, network connections, process spawning and
// privilege escalation are declared by some rules but can never be observed in a file, so they
// are never satisfied; they still count in a rule's total.
class RuleCondition {
public:
    enum class Kind {
        filenamePattern,
        fileExtension,
        entropyRange,
        fileSizeRange,
        stringSignature,
        binaryPattern,
        behavioralIndicator,
        apiCall,
        registryKey,
        networkConnection,
        processSpawning,
        privilegeEscalation,
    };

    // A regular expression searched anywhere in the file name; a pattern that does not compile
    // is looked for as plain text instead.
    static RuleCondition filenamePattern(const QString& pattern);
    static RuleCondition fileExtension(const QStringList& extensions);
    static RuleCondition entropyRange(double min, double max);
    static RuleCondition fileSizeRange(qint64 min, qint64 max);
    static RuleCondition stringSignature(const QString& signature);
    // Hexadecimal digits, searched in the hexadecimal text of the first 512 bytes.
    static RuleCondition binaryPattern(const QString& hexDigits);
    static RuleCondition behavioralIndicator(const QString& indicator);
    static RuleCondition apiCall(const QString& apiName);
    static RuleCondition registryKey(const QString& key);
    static RuleCondition networkConnection(const QString& pattern);
    static RuleCondition processSpawning();
    static RuleCondition privilegeEscalation();

    Kind kind() const { return m_kind; }
    // The pattern, signature, digits, indicator, API name, key or address pattern.
    const QString& text() const { return m_text; }
    const QStringList& extensions() const { return m_extensions; }
    double minEntropy() const { return m_minEntropy; }
    double maxEntropy() const { return m_maxEntropy; }
    qint64 minSize() const { return m_minSize; }
    qint64 maxSize() const { return m_maxSize; }

    // For a filenamePattern: whether the pattern finds a match anywhere in the name (as plain,
    // case-sensitive text when it does not compile).
    bool matchesFileName(const QString& fileName) const;

    // A file name folded to one case for the patterns that are a case-insensitive choice of
    // plain words, made once for all of them; none for a name a pattern never matches (one
    // holding half a surrogate pair).
    static std::optional<QString> foldedName(QStringView fileName);

    // What a match reports when this condition holds ("Contains: BITCOIN"); empty for the kinds
    // that never hold.
    const QString& detail() const { return m_detail; }

private:
    friend class YARAStyleRuleEngine;
    RuleCondition(Kind kind, const QString& text, const QString& detail);
    // Text or API signatures: looked for in the content as UTF-8 bytes.
    static RuleCondition signature(Kind kind, const QString& text, const QString& detail);

    Kind m_kind;
    QString m_text;
    QString m_detail;
    QStringList m_extensions;
    double m_minEntropy = 0;
    double m_maxEntropy = 0;
    qint64 m_minSize = 0;
    qint64 m_maxSize = 0;
    QRegularExpression m_regex; // compiled once, for filenamePattern
    bool m_plainText = false; // the pattern did not compile: look for it as it stands
    // The words of a pattern that is only a case-insensitive choice of them, folded.
    QStringList m_foldedWords;
    bool matchesFolded(const std::optional<QString>& foldedName) const;
    QString m_lowerText; // the indicator as looked for in the lower-cased name
    QStringList m_lowerExtensions;
    QByteArray m_needle; // as searched: the signature, or the lower-cased digits
    int m_signatureIndex = -1; // the signature's place in the engine's literal set
};

struct ThreatRule {
    QString id; // "ransomware_generic"
    QString name; // "Generic Ransomware"
    QString description;
    QString category; // "ransomware", "trojan", "malware", "exploit" or "pup"
    QString severity; // "CRITICAL", "HIGH", "MEDIUM" or "LOW"
    QList<RuleCondition> conditions;
    double confidence = 0; // the rule's full confidence, 0 to 1
    QStringList tags;
};

struct RuleMatch {
    ThreatRule rule;
    qint64 matchedConditions = 0;
    qint64 totalConditions = 0;
    double confidence = 0; // matched / total × the rule's confidence
    QStringList details; // one per satisfied condition, in condition order
};

// The rule layer: built-in rules of typed conditions on a file, each reported when more than
// half of its conditions hold. The rules are loaded once, when the engine is made, and never
// change, so one engine serves any number of threads. It prints nothing: the scan that asks
// says what it found.
class YARAStyleRuleEngine {
public:
    YARAStyleRuleEngine();
    YARAStyleRuleEngine(const YARAStyleRuleEngine&) = delete;
    YARAStyleRuleEngine& operator=(const YARAStyleRuleEngine&) = delete;

    const QList<ThreatRule>& rules() const { return m_rules; }

    // The text and API signatures of its rules, for a scan to search with its other literals.
    const LiteralSet& literals() const { return m_signatures; }

    // The matching rules, in rule order. Without content only the name, extension, size and
    // behaviour conditions can hold.
    QList<RuleMatch> matchRules(const ScannedFile& file) const;

private:
    void loadRules();
    struct Facts;
    bool holds(const RuleCondition& condition, Facts& facts) const;

    QList<ThreatRule> m_rules;
    // Every text and API signature of every rule, searched for in one pass over the content.
    LiteralSet m_signatures;
};
