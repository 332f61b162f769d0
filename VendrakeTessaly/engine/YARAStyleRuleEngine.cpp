/*
 * Scores a file against a built-in table of rules, each a list of conditions on the file's name,
 * extension, size, entropy or content. The constructor fills the table through RuleCondition's
 * factory functions, then gathers the text signatures into one literal set and leaves each such
 * condition the index of its literal. For one file, matchRules walks the table and asks holds
 * about each condition, while a Facts object made for that call lets the rules share the folded
 * names and the content searches. A rule matches when more than half of its conditions hold, and
 * its confidence is scaled by the share that did. Matching only reads the engine's rules and
 * literal set.
 */
#include "engine/YARAStyleRuleEngine.h"

#include "engine/ScannedFile.h"

#include <QLocale>

#include <array>
#include <optional>

namespace {

// Numbers in detail texts read back to the same value and keep a ".0" when whole ("8.0").
QString decimalText(double value)
{
    // FloatingPointShortest gives the fewest digits that still read back to the same double: 7.2
    // becomes "7.2" and 8.0 becomes "8", which the next step completes.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // An "e" marks an exponent, and an "n" occurs in both "nan" and "inf"; ".0" after any of these
    // would spoil the text.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

// The first 512 bytes (all when fewer) as two lower-case hexadecimal digits each.
struct LeadingHex {
    // Not initialised: only the first size characters hold digits, so readers must stop there.
    std::array<char, 2 * ScannedFile::leadingCapacity> digits;
    qsizetype size = 0;

    explicit LeadingHex(const ScannedFile& file)
    {
        static constexpr char hex[] = "0123456789abcdef";
        for (const char byte : file.leadingBytes()) {
            // Through uchar because char may be signed: 0x90 would otherwise be negative and index
            // outside the table. The high half goes first, so 0x90 is written as "90".
            digits[size++] = hex[uchar(byte) >> 4];
            digits[size++] = hex[uchar(byte) & 0xF];
        }
    }
    // The pattern must be lower-case hexadecimal text, as the digits are; binaryPattern lowers it
    // beforehand.
    bool contains(const QByteArray& pattern) const
    {
        return QByteArrayView(digits.data(), size).contains(pattern);
    }
};

// The words of a pattern that is only a case-insensitive choice of plain words, as the built-in
// rules write theirs ("(?i)(decrypt|restore|help)"), lower-cased; empty for any other pattern.
// Such a pattern is looked for as its words in the name folded one code point at a time, as
// the regular expression engine compares without case: the long s counts as s and the Kelvin
// sign as k, while ß is not ss. The tests compare the two over many names.
QStringList caselessWords(QStringView pattern)
{
    const QLatin1StringView opening("(?i)(");
    // The opening ends in "(" and so cannot overlap the closing ")", which keeps the length of the
    // slice below from going negative.
    if (!pattern.startsWith(opening) || !pattern.endsWith(u')'))
        return {};
    QStringList words;
    for (const QStringView word : pattern.sliced(opening.size(), pattern.size() - opening.size() - 1).split(u'|')) {
        // These characters have no special meaning in a regular expression, so finding the word as
        // text equals matching it. An empty word, as in "(?i)(a||b)", would match every name and
        // is left to the regular expression too.
        const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        });
        // One unsuitable word rejects the whole pattern, since a partial list would miss names
        // that the pattern matches.
        if (!plain)
            return {};
        // The word is ASCII by now, so toLower gives the same letters as the folding in
        // foldedName.
        words << word.toString().toLower();
    }
    return words;
}

} // namespace

RuleCondition::RuleCondition(Kind kind, const QString& text, const QString& detail)
    : m_kind(kind)
    , m_text(text)
    , m_detail(detail)
{
}

// Settles here which of three ways matches the name: folded words, a compiled expression or, for a
// pattern that is not a valid expression, plain text. "(?i)(bundle|installer|setup)" yields three
// words and compiles nothing.
RuleCondition RuleCondition::filenamePattern(const QString& pattern)
{
    RuleCondition condition(Kind::filenamePattern, pattern, QStringLiteral("Filename matches: ") + pattern);
    condition.m_foldedWords = caselessWords(pattern);
    if (!condition.m_foldedWords.isEmpty())
        return condition;
    condition.m_regex.setPattern(pattern);
    // Compiled here, once, so that concurrent scans only ever read it.
    condition.m_regex.optimize();
    // An invalid pattern such as "(abc" is then looked for literally, with case respected.
    condition.m_plainText = !condition.m_regex.isValid();
    return condition;
}

bool RuleCondition::matchesFileName(const QString& fileName) const
{
    // The words must be tested first: a condition that has them never gave m_regex its pattern,
    // and an empty expression matches every name.
    if (!m_foldedWords.isEmpty())
        return matchesFolded(foldedName(fileName));
    if (m_plainText)
        return fileName.contains(m_text);
    return m_regex.match(fileName).hasMatch();
}

// Takes a name already folded by foldedName, so one folding serves many conditions. No name means
// no match. Words are found anywhere in the name: "Helper.txt" folds to "helper.txt" and matches
// "help".
bool RuleCondition::matchesFolded(const std::optional<QString>& name) const
{
    return name && std::any_of(m_foldedWords.cbegin(), m_foldedWords.cend(),
                               [&](const QString& word) { return name->contains(word); });
}

std::optional<QString> RuleCondition::foldedName(QStringView fileName)
{
    QString folded;
    folded.reserve(fileName.size());
    for (qsizetype i = 0; i < fileName.size(); ++i) {
        const char16_t unit = fileName[i].unicode();
        // ASCII shortcut: "A" (0x41) plus 32 is "a" (0x61), and other ASCII characters pass
        // unchanged.
        if (unit < 0x80) {
            folded += QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
            continue;
        }
        char32_t codePoint = unit;
        if (QChar::isSurrogate(unit)) {
            // The regular expression engine matches no text that is not whole UTF-16.
            if (!QChar::isHighSurrogate(unit) || i + 1 == fileName.size() || !fileName[i + 1].isLowSurrogate())
                return std::nullopt;
            // Joins both halves of the pair and steps over the second, so the loop does not meet
            // it alone: D801 DC00 is read as U+10400, which folds to U+10428.
            codePoint = QChar::surrogateToUcs4(unit, fileName[++i].unicode());
        }
        const char32_t foldedPoint = QChar::toCaseFolded(codePoint);
        folded.append(QStringView(QChar::fromUcs4(foldedPoint)));
    }
    return folded;
}

RuleCondition RuleCondition::fileExtension(const QStringList& extensions)
{
    // The detail text keeps the extensions as written, while the comparison uses the lower-cased
    // copies made below.
    RuleCondition condition(Kind::fileExtension, QString(), QStringLiteral("Extension in: ") + extensions.join(QStringLiteral(", ")));
    condition.m_extensions = extensions;
    for (const QString& extension : extensions)
        condition.m_lowerExtensions << extension.toLower();
    return condition;
}

// Both ends belong to the range. The detail for 7.2 and 8.0 reads "Entropy 7.2-8.0".
RuleCondition RuleCondition::entropyRange(double min, double max)
{
    RuleCondition condition(Kind::entropyRange, QString(),
                            QStringLiteral("Entropy ") + decimalText(min) + u'-' + decimalText(max));
    condition.m_minEntropy = min;
    condition.m_maxEntropy = max;
    return condition;
}

RuleCondition RuleCondition::fileSizeRange(qint64 min, qint64 max)
{
    RuleCondition condition(Kind::fileSizeRange, QString(),
                            QStringLiteral("Size %1-%2 bytes").arg(min).arg(max));
    condition.m_minSize = min;
    condition.m_maxSize = max;
    return condition;
}

// Common part of the two kinds searched for in the content. The needle is UTF-8 because the search
// runs over the file's bytes. The index of the literal is not known yet; loadRules assigns it, and
// holds relies on it.
RuleCondition RuleCondition::signature(Kind kind, const QString& text, const QString& detail)
{
    RuleCondition condition(kind, text, detail);
    condition.m_needle = text.toUtf8();
    return condition;
}

RuleCondition RuleCondition::stringSignature(const QString& signature)
{
    return RuleCondition::signature(Kind::stringSignature, signature, QStringLiteral("Contains: ") + signature);
}

RuleCondition RuleCondition::binaryPattern(const QString& hexDigits)
{
    RuleCondition condition(Kind::binaryPattern, hexDigits, QStringLiteral("Binary pattern: ") + hexDigits);
    // Lower-cased to agree with the digits LeadingHex writes: "90AB" is searched for as "90ab".
    condition.m_needle = hexDigits.toLower().toUtf8();
    return condition;
}

RuleCondition RuleCondition::behavioralIndicator(const QString& indicator)
{
    RuleCondition condition(Kind::behavioralIndicator, indicator, QStringLiteral("Behavior: ") + indicator);
    // Lowered once here because holds looks for it in the lower-cased file name.
    condition.m_lowerText = indicator.toLower();
    return condition;
}

RuleCondition RuleCondition::apiCall(const QString& apiName)
{
    return signature(Kind::apiCall, apiName, QStringLiteral("API call: ") + apiName);
}

RuleCondition RuleCondition::registryKey(const QString& key)
{
    return RuleCondition(Kind::registryKey, key, QString());
}

RuleCondition RuleCondition::networkConnection(const QString& pattern)
{
    return RuleCondition(Kind::networkConnection, pattern, QString());
}

RuleCondition RuleCondition::processSpawning()
{
    return RuleCondition(Kind::processSpawning, QString(), QString());
}

RuleCondition RuleCondition::privilegeEscalation()
{
    return RuleCondition(Kind::privilegeEscalation, QString(), QString());
}

YARAStyleRuleEngine::YARAStyleRuleEngine()
{
    loadRules();
}

// Appends to m_rules instead of replacing it, so a second call would double every rule. The
// constructor makes the one call.
void YARAStyleRuleEngine::loadRules()
{
    using C = RuleCondition;
    // The rules' texts are the program's own, never freed: the findings and matches made of a
    // rule, on every scanning thread, share them without copying or counting references.
    const auto text = [](QStringView view) { return QString::fromRawData(view.data(), view.size()); };
    // Pass only string literals for the five texts: they are referenced, not copied, so a view of
    // a temporary string would dangle.
    const auto rule = [&](QStringView id, QStringView name, QStringView description, QStringView category,
                          QStringView severity, QList<RuleCondition> conditions, double confidence, QStringList tags) {
        return ThreatRule {text(id), text(name), text(description), text(category), text(severity),
                           std::move(conditions), confidence, std::move(tags)};
    };
    // The order here is the order of the matches reported. The number of conditions sets the
    // threshold: of six, four must hold; of five or four, three; of three or two, two. Adding a
    // condition to a rule of three therefore raises what it needs from two to three.
    m_rules << rule(u"ransomware_generic", u"Generic Ransomware", u"Detects common ransomware indicators", u"ransomware",
                    u"CRITICAL",
                    {C::fileExtension({"encrypted", "locked", "crypto", "cerber", "locky", "zepto"}),
                     C::filenamePattern("(?i)(decrypt|restore|help|pay|bitcoin|ransom)"),
                     C::stringSignature("BITCOIN"), C::stringSignature("WALLET"), C::processSpawning(),
                     C::behavioralIndicator("MASS_FILE_ENCRYPTION")},
                    0.95, {"ransomware", "critical", "file-encryption"})
            << rule(u"trojan_banker", u"Banking Trojan", u"Detects banking malware indicators", u"trojan", u"CRITICAL",
                    {C::apiCall("InternetOpen"), C::apiCall("HttpSendRequest"),
                     C::registryKey("HKCU\\Software\\Microsoft\\Internet Explorer"),
                     C::behavioralIndicator("COMMAND_AND_CONTROL"), C::networkConnection("*.ru|*.cn|*.ir")},
                    0.88, {"trojan", "banking", "network"})
            << rule(u"worm_self_replicating", u"Self-Replicating Worm", u"Detects worm propagation patterns", u"malware",
                    u"HIGH",
                    {C::processSpawning(), C::behavioralIndicator("SELF_REPLICATION"), C::apiCall("CreateProcessA"),
                     C::apiCall("CreateProcessW"), C::fileExtension({"exe", "scr", "vbs"})},
                    0.85, {"worm", "propagation", "network"})
            << rule(u"rootkit_kernel", u"Kernel-Level Rootkit", u"Detects rootkit installation attempts", u"malware",
                    u"CRITICAL",
                    {C::privilegeEscalation(), C::apiCall("ZwSetInformationFile"), C::apiCall("NtLoadDriver"),
                     C::registryKey("HKLM\\System\\CurrentControlSet"), C::fileSizeRange(50000, 5000000)},
                    0.92, {"rootkit", "kernel", "privilege-escalation"})
            << rule(u"trojan_backdoor", u"Backdoor Trojan", u"Detects backdoor installation", u"trojan", u"CRITICAL",
                    {C::filenamePattern("(?i)(backdoor|remote|access|control)"),
                     C::behavioralIndicator("COMMAND_AND_CONTROL"), C::apiCall("CreateProcessA"),
                     C::networkConnection(".*:[4444|5555|6666|31337]")},
                    0.90, {"trojan", "backdoor", "remote-access"})
            << rule(u"trojan_spyware", u"Spyware Trojan", u"Detects keylogging and surveillance", u"trojan", u"HIGH",
                    {C::filenamePattern("(?i)(keylog|monitor|spy|screen)"), C::apiCall("SetWindowsHookEx"),
                     C::apiCall("GetAsyncKeyState"), C::registryKey("HKCU\\Software")},
                    0.87, {"trojan", "spyware", "surveillance"})
            << rule(u"exploit_shellcode", u"Shellcode Exploit", u"Detects exploit kit shellcode", u"exploit", u"CRITICAL",
                    {C::entropyRange(7.2, 8.0), C::stringSignature("VirtualAlloc"), C::binaryPattern("909090"),
                     C::apiCall("RtlMoveMemory")},
                    0.93, {"exploit", "shellcode", "code-injection"})
            << rule(u"exploit_java", u"Java Applet Exploit", u"Detects malicious Java applets", u"exploit", u"HIGH",
                    {C::fileExtension({"jar", "class", "jad"}), C::stringSignature("URLClassLoader"),
                     C::stringSignature("Runtime.exec()"), C::behavioralIndicator("ARBITRARY_CODE_EXECUTION")},
                    0.86, {"exploit", "java", "web"})
            << rule(u"pup_adware", u"Adware PUP", u"Detects potentially unwanted adware", u"pup", u"MEDIUM",
                    {C::filenamePattern("(?i)(ad|pop|banner|advertis)"),
                     C::registryKey("HKCU\\Software\\Microsoft\\Internet Explorer\\Toolbar"),
                     C::behavioralIndicator("BROWSER_HIJACK")},
                    0.75, {"pup", "adware", "unwanted"})
            << rule(u"pup_bundleware", u"Bundleware/PUA", u"Detects bundled unwanted software", u"pup", u"LOW",
                    {C::filenamePattern("(?i)(bundle|installer|setup)"), C::apiCall("SetWindowsHookEx")},
                    0.70, {"pup", "bundleware", "installer"});

    // All text and API signatures go into one set, so a file's content is searched once. The
    // set stops the program when given more than it holds; the rules are fixed, so going past
    // that shows the first time anything, a test included, creates the engine.
    QList<QByteArray> signatures;
    // By reference, because the index must be written into the conditions that m_rules keeps, not
    // into copies.
    for (ThreatRule& threatRule : m_rules) {
        for (RuleCondition& condition : threatRule.conditions) {
            if (condition.m_kind != RuleCondition::Kind::stringSignature && condition.m_kind != RuleCondition::Kind::apiCall)
                continue;
            // A needle used by several rules takes one place in the set: "CreateProcessA" gets
            // index 4 in worm_self_replicating, and trojan_backdoor finds it there and reuses 4.
            qsizetype index = signatures.indexOf(condition.m_needle);
            if (index < 0) {
                index = signatures.size();
                signatures << condition.m_needle;
            }
            condition.m_signatureIndex = int(index);
        }
    }
    // Built from the same list, in the same order, that gave out the indexes; holds reads each
    // index as a bit position in the search result.
    m_signatures = LiteralSet(signatures);
}

// What is known of one file during one matchRules call. It refers to the file and must not outlive
// it. Being local to the call, it can be filled as needed while the engine itself stays const.
struct YARAStyleRuleEngine::Facts {
    const ScannedFile& file;
    std::optional<QString> foldedName;
    QString lowerName;
    QString lowerExtension;
    // Empty means not searched yet, whereas 0 means searched and nothing found, so a fruitless
    // search is not repeated.
    std::optional<quint64> signatures;
    std::optional<LeadingHex> hex;
};

// Tells whether one condition is true of the file. It may fill the signatures and hex of facts on
// the way, so later conditions find that work done.
bool YARAStyleRuleEngine::holds(const RuleCondition& condition, Facts& facts) const
{
    using Kind = RuleCondition::Kind;
    const ScannedFile& file = facts.file;
    switch (condition.m_kind) {
    case Kind::filenamePattern:
        // A condition with words uses the name folded once for the call; the others need the name
        // as it is, because their pattern decides about case.
        return condition.m_foldedWords.isEmpty() ? condition.matchesFileName(file.fileName())
                                                 : condition.matchesFolded(facts.foldedName);
    case Kind::fileExtension:
        return condition.m_lowerExtensions.contains(facts.lowerExtension);
    case Kind::entropyRange: {
        // Without content there is no entropy to judge, so even a range starting at 0 does not
        // hold.
        if (!file.hasContent())
            return false;
        const double entropy = file.entropy();
        return condition.m_minEntropy <= entropy && entropy <= condition.m_maxEntropy;
    }
    case Kind::fileSizeRange:
        return condition.m_minSize <= file.fileSize() && file.fileSize() <= condition.m_maxSize;
    case Kind::stringSignature:
    case Kind::apiCall:
        // The content counts as text only when all of it decodes as UTF-8.
        if (!file.hasContent() || !file.isValidUtf8())
            return false;
        // One search covers the signatures of every rule; later conditions only test their bit.
        if (!facts.signatures)
            facts.signatures = file.findLiterals(m_signatures);
        // Index 4 tests the mask 16. The 1 must be 64 bits wide, since shifting a plain int by 32
        // or more is undefined.
        return *facts.signatures & (quint64(1) << condition.m_signatureIndex);
    case Kind::binaryPattern:
        if (!file.hasContent())
            return false;
        // Made at most once per call and only from the leading bytes, so a pattern further into
        // the file is not found.
        if (!facts.hex)
            facts.hex.emplace(file);
        return facts.hex->contains(condition.m_needle);
    case Kind::behavioralIndicator:
        return facts.lowerName.contains(condition.m_lowerText);
    case Kind::registryKey:
    case Kind::networkConnection:
    case Kind::processSpawning:
    case Kind::privilegeEscalation:
        return false;
    }
    // The switch has no default label, which lets a compiler warn when a new kind lacks its case.
    return false;
}

QList<RuleMatch> YARAStyleRuleEngine::matchRules(const ScannedFile& file) const
{
    // The braces fill Facts in the order its fields are declared, so reordering the fields means
    // reordering these values. The last two start empty.
    Facts facts {file, RuleCondition::foldedName(file.fileName()), file.fileName().toLower(),
                 pathExtension(file.fileName()).toLower(), {}, {}};
    QList<RuleMatch> matches;
    for (const ThreatRule& rule : m_rules) {
        if (rule.conditions.isEmpty())
            continue;
        qint64 satisfied = 0;
        QStringList details;
        // Goes on after the majority is reached, because the confidence and the details need every
        // condition that holds.
        for (const RuleCondition& condition : rule.conditions) {
            if (holds(condition, facts)) {
                ++satisfied;
                details << condition.m_detail;
            }
        }
        const qint64 total = rule.conditions.size();
        // Integer division makes this a strict majority: 3 of 6 is too few (3 > 3 fails), while 3
        // of 5 is enough (3 > 2). The confidence is the rule's own times the share: pup_adware
        // with 2 of 3 gives 2/3 * 0.75 = 0.5. The casts keep that share from being cut to 0.
        if (satisfied > total / 2)
            matches << RuleMatch {rule, satisfied, total, double(satisfied) / double(total) * rule.confidence, details};
    }
    return matches;
}
