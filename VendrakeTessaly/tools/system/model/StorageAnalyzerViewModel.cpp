/*
 * Measures a volume in the background and turns the reading into formatted totals, a used
 * percentage and a sorted list of categories. analyzeStorage() raises the busy flag, runs the
 * stored measure function off the main thread and sends the reading back to publish(). The
 * background work holds its own copy of that function and a guarded pointer, and reads none of the
 * model's fields. A failed reading sets the error message and leaves the earlier figures and
 * categories in place.
 */
#include "tools/system/model/StorageAnalyzerViewModel.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/FileTree.h"
#include "platform/MainThread.h"
#include "platform/Saturating.h"
#include "tools/system/model/PackageDatabase.h"

#include <QDir>
#include <QPointer>
#include <QStorageInfo>

#include <algorithm>

namespace {

QString formatted(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::Style::file);
}

} // namespace

StorageAnalyzerViewModel::StorageAnalyzerViewModel(Measure measure, QObject* parent)
    : QObject(parent)
    , m_measure(std::move(measure))
    , m_totalStorage(QStringLiteral("0 GB"))
    , m_usedStorage(QStringLiteral("0 GB"))
    , m_availableStorage(QStringLiteral("0 GB"))
{
}

int StorageAnalyzerViewModel::percentageOf(qint64 size, qint64 total)
{
    // Covers zero and negative totals, so the division below has a divisor of at least 1.
    if (total < 1)
        return 0;
    // Clamped before it becomes an int: a logical size (a sparse file) may exceed the volume many
    // times over, and a share beyond the bar's ends means nothing.
    return int(std::clamp(double(size) / double(total) * 100.0, 0.0, 100.0));
}

QList<StorageCategory> StorageAnalyzerViewModel::categoriesOf(const StorageReading& reading)
{
    const qint64 used = saturatingSubtract(reading.total, reading.available);
    QList<StorageCategory> rows;
    // A size of zero or less gets no row. The percentage is of the whole volume, not of the used
    // space: rows that split 50 used of 200 come to about 25 together, not 100.
    const auto add = [&](const char* name, qint64 size, SystemTone::Tone tone) {
        if (size > 0)
            rows.append({QUuid::createUuid(), QString::fromUtf8(name), size, percentageOf(size, reading.total), tone});
    };
    add("User Data", reading.userData, SystemTone::accentBlue);
    add("Applications", reading.applications, SystemTone::successGreen);
    // What the two measurements do not account for: a total of 100 with 40 available, 30 of user
    // data and 10 of applications leaves 20. When the two exceed the used space nothing positive
    // is left, and add() drops the row.
    add("System & Other", saturatingSubtract(saturatingSubtract(used, reading.userData), reading.applications),
        SystemTone::warningAmber);
    // Stable, so categories of equal size keep the order in which they were added.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const StorageCategory& a, const StorageCategory& b) { return a.sizeBytes > b.sizeBytes; });
    return rows;
}

StorageReading StorageAnalyzerViewModel::measureThisUser()
{
    StorageReading reading;
    const QString home = QDir::homePath();
    const QStorageInfo volume(home);
    if (!volume.isValid()) {
        reading.errorString = QStringLiteral("The volume of %1 cannot be read.").arg(shownName(home));
        return reading;
    }
    reading.ok = true;
    reading.total = volume.bytesTotal();
    reading.available = volume.bytesAvailable();
    reading.userData = FileTree::treeSize(home, nullptr, FileTree::Hidden::skipped);
    // Installed programs stand in for the applications folder; they count only where they share
    // the home folder's volume, as the rest of the used space does.
    if (QStorageInfo(QStringLiteral("/usr")).device() == volume.device()) {
        // An unreadable package database gives an empty hash: applications stays 0, the reading
        // still succeeds, and that space falls under "System & Other".
        const auto packages = PackageDatabase::installedPackages();
        for (const PackageDatabase::Package& package : packages)
            reading.applications = saturatingAdd(reading.applications, package.installedBytes);
    }
    return reading;
}

void StorageAnalyzerViewModel::analyzeStorage()
{
    setAnalyzing(true);
    setErrorMessage(QString());
    // The model may be destroyed while the measurement runs. The pointer then becomes null, and it
    // is tested only back on the main thread, just before publish() is called.
    QPointer<StorageAnalyzerViewModel> self(this);
    runInBackground([self, measure = m_measure] {
        const StorageReading reading = measure();
        onMain([self, reading] {
            if (self)
                self->publish(reading);
        });
    });
}

void StorageAnalyzerViewModel::publish(const StorageReading& reading)
{
    if (!reading.ok) {
        setErrorMessage(QStringLiteral("Error analyzing storage: ") + reading.errorString);
        setAnalyzing(false);
        return;
    }
    const qint64 used = saturatingSubtract(reading.total, reading.available);
    m_totalStorage = formatted(reading.total);
    m_usedStorage = formatted(used);
    m_availableStorage = formatted(reading.available);
    m_usagePercentage = reading.total > 0 ? percentageOf(used, reading.total) : 0;
    m_categories.reset(categoriesOf(reading));
    emit resultChanged();
    // Lowered last, so whoever waits for the end of an analysis finds the new results already in
    // place.
    setAnalyzing(false);
}

void StorageAnalyzerViewModel::setAnalyzing(bool analyzing)
{
    if (m_analyzing == analyzing)
        return;
    m_analyzing = analyzing;
    emit isAnalyzingChanged();
}

void StorageAnalyzerViewModel::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
