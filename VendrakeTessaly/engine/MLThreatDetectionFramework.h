#pragma once

#include <cstdint>

// Vocabulary of the machine-learning side of the detection engine. Nothing in the app creates
// these classes yet; they carry no behaviour and have no side effects.

class FeatureExtractor {
public:
    FeatureExtractor() = default;
};

class MalwareFamilyClusterer {
public:
    void train() {}
    int predictFamily() const { return 0; }
};

class ThreatDetectionMetrics {
public:
    std::int64_t truePositives = 0;
    std::int64_t falsePositives = 0;
    std::int64_t trueNegatives = 0;
    std::int64_t falseNegatives = 0;

    double precision() const { return 0; }
    double recall() const { return 0; }
    double f1Score() const { return 0; }
    double accuracy() const { return 0; }
    void reset() {}
};

class ThreatIntelligenceCollector {
public:
    void collect() {}
    void update() {}
    void clear() {}
};
