#pragma once

#include "checks/model/KeywordMatcher.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// The result of checking one web address against the keyword list.
struct URLScanResult {
    Q_GADGET
    Q_PROPERTY(bool isValid MEMBER isValid CONSTANT)
    Q_PROPERTY(QStringList foundThreats MEMBER foundThreats CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)

public:
    bool isValid = true; // no keyword found: the address counts as safe
    QStringList foundThreats;
    QString message;
};

// Why an address is not checked: the line that stands in for the verdict, and what to do.
struct URLCheckRefusal {
    QString message;
    QString reason;
};

// The downloaded threat-keyword list and the check of a web address against it. The list is
// fetched when the client is created and again on request; nothing of it is kept on disk.
// Main thread only.
//
// The list comes from a peer: it is taken only from a listener of this user when the address
// names this machine, read as it arrives up to maxListBytes, and parsed and compiled on the
// background pool. A check costs the address's length, not the list's.
class URLScannerClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList threatKeywords READ threatKeywords NOTIFY threatKeywordsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Invalid until the first successful load.
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    // Empty while there is no failure to report.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QUrl gistRawURL READ gistRawURL CONSTANT)

public:
    // A longer answer is refused whole: a keyword list has no business being that large.
    static constexpr qint64 maxListBytes = 4 * 1024 * 1024;
    // Longer than any web server takes in a request line; a longer text is not checked.
    static constexpr qsizetype maxAddressLength = 8192;

    // Starts downloading the list from listURL.
    explicit URLScannerClient(const QUrl& listURL, QObject* parent = nullptr);

    QStringList threatKeywords() const { return m_threatKeywords; }
    bool isLoading() const { return m_isLoading; }
    QDateTime lastUpdated() const { return m_lastUpdated; }
    QString errorMessage() const { return m_errorMessage; }
    QUrl gistRawURL() const { return m_gistRawURL; }
    // A list has been loaded at least once (an empty list counts).
    bool hasLoadedList() const { return m_lastUpdated.isValid(); }
    // What a check says while no list has loaded (an empty list would call every address safe),
    // and why: the load still running, or how the last one failed.
    static QString listUnavailableMessage();
    QString unavailableReason() const;
    // Why the address cannot be checked now (too long, or no list loaded yet); nothing when it can.
    std::optional<URLCheckRefusal> refusal(const QString& address) const;
    // An address as the screens show it: one too long to check is cut to its start.
    static QString shortenedAddress(const QString& address);

    Q_INVOKABLE void loadThreatDatabase();
    Q_INVOKABLE URLScanResult scanURL(const QString& address) const;

    static URLScanResult scanURL(const QString& address, const QStringList& keywords);
    // The keywords of a list file; none when the bytes are not valid UTF-8.
    static std::optional<QStringList> parseKeywords(const QByteArray& data);

signals:
    void threatKeywordsChanged();
    void isLoadingChanged();
    void lastUpdatedChanged();
    void errorMessageChanged();

private:
    struct ParsedList;

    void setLoading(bool loading);
    void setErrorMessage(const QString& message);
    // Ends a load that brought no list: the list and its time stay as they were.
    void failLoad(const QString& message, const QString& consoleLine = QString());
    // The load's request, once the list's server has been checked.
    void download();
    void finishLoad(const std::shared_ptr<const ParsedList>& parsed);

    QUrl m_gistRawURL;
    QNetworkAccessManager m_network;
    QStringList m_threatKeywords;
    // Compiled from m_threatKeywords, replaced together with it.
    std::shared_ptr<const KeywordMatcher> m_matcher;
    bool m_isLoading = false;
    QDateTime m_lastUpdated;
    QString m_errorMessage;
};
