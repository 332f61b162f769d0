#pragma once

#include "engine/LiteralSearch.h"

#include <QMap>
#include <QString>
#include <QStringList>

class ScannedFile;

struct AdvancedAnalysisResult {
    double riskScore = 0; // 0 to 100
    QMap<QString, double> indicators; // points per test, under "entropy", "packedDetection", ...
    QString riskLevel; // "CRITICAL", "HIGH", "MEDIUM", "LOW" or "CLEAN"
    QStringList threats; // in the order the tests found them; may repeat a name
    double confidence = 0;
    // What the analysis met on its way, for whoever reports it: content that starts like a
    // Windows executable (and was searched for API names), and a name that cleared the file.
    bool executableHeader = false;
    bool whitelisted = false;
};

struct BinaryAnalysisResult {
    double entropy = 0;
    bool isPacked = false;
    bool executableHeader = false; // more than 64 bytes starting with "MZ"
    QStringList suspiciousImports;
};

// Malware family names and ransomware extensions the analyzer knows by name, and the words
// that clear a file.
class ThreatKnowledgeBase {
public:
    // "KNOWN_MALWARE_<FAMILY>" for each family named in the file name (case-sensitive), then
    // at most one "RANSOMWARE_EXTENSION".
    QStringList matchKnownPatterns(const QString& fileName) const;

    // A name holding a system word is cleared (case-sensitive).
    bool matchesWhitelist(const QString& fileName) const;
};

// The static-analysis layer: rates a file from 0 to 100 by its bytes (entropy, suspicious
// API names in executables) and its name (extension, risky words, known families). Keeps no
// state between analyses, so one analyser serves any number of threads, and prints nothing:
// the scan that asks says what it found.
class AdvancedThreatAnalyzer {
public:
    AdvancedThreatAnalyzer();
    AdvancedThreatAnalyzer(const AdvancedThreatAnalyzer&) = delete;
    AdvancedThreatAnalyzer& operator=(const AdvancedThreatAnalyzer&) = delete;

    // Rates a file the scan has opened; without content the file is rated on its name alone.
    AdvancedAnalysisResult analyzeFile(const ScannedFile& file) const;
    // Opens the file itself.
    AdvancedAnalysisResult analyzeFile(const QString& path) const;

    // Nothing in the app runs analyses that others wait on, so this never turns true.
    bool analysisInProgress() const { return false; }

    const ThreatKnowledgeBase& threatKnowledgeBase() const { return m_knowledgeBase; }

    // The API names it looks for in executables, for a scan to search with its other literals.
    const LiteralSet& literals() const { return m_suspiciousApis; }

private:

    BinaryAnalysisResult analyzeBinary(const ScannedFile& file) const;
    QStringList findSuspiciousImports(const ScannedFile& file) const;

    ThreatKnowledgeBase m_knowledgeBase;
    LiteralSet m_suspiciousApis;
};

// Declared for the behaviour-monitoring side of the engine; nothing creates it yet and it has
// no behaviour.
class BehavioralAnalyzer {
public:
    void analyze() const {}
};
