#pragma once

#include "tools/system/model/SystemTone.h"

#include <QObject>
#include <QString>

// One rated row of a reading: a label, its value, a status and the tone it is shown in. The id is
// new for every row built, so that every reading has new identities.
struct RatedRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(SystemTone::Tone tone MEMBER tone)

public:
    QString id;
    QString label;
    QString value;
    QString status;
    SystemTone::Tone tone = SystemTone::gray;

    friend bool operator==(const RatedRow&, const RatedRow&) = default;
};

namespace toolrows {

RatedRow ratedRow(const QString& label, const QString& value, const QString& status, SystemTone::Tone tone);
// Each word with its first letter in upper case and the rest in lower case: "check battery" is
// "Check Battery".
QString capitalisedWords(const QString& text);

} // namespace toolrows
