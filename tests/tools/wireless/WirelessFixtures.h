#pragma once

#include "platform/BluetoothCentral.h"
#include "platform/HostResolver.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

// The radio and the resolver of the wireless tools as a test (or a screenshot scene) plays them.

// Answers from the test's own table, each after its own delay, or held until the test releases
// them (a delay below 0); a name not in the table does not resolve. An answer whose caller gave
// up on it is dropped.
class ScriptedResolver final : public HostResolver {
public:
    struct Answer {
        std::optional<QString> address;
        int delayMs = 0;
    };

    explicit ScriptedResolver(QHash<QString, Answer> answers)
        : m_answers(std::move(answers))
    {
    }

    void resolve(const QString& name, QObject* context, Done done) override
    {
        const Answer answer = m_answers.value(name);
        const QString failure = answer.address ? QString() : QStringLiteral("Name or service not known");
        auto deliver = [context = QPointer<QObject>(context), done = std::move(done), address = answer.address, failure] {
            if (context)
                done({address, failure});
        };
        if (answer.delayMs < 0)
            held.push_back(std::move(deliver));
        else
            QTimer::singleShot(answer.delayMs, context, std::move(deliver));
    }

    // Answers what is held, in the order it was asked.
    void release()
    {
        std::vector<std::function<void()>> answers;
        answers.swap(held);
        for (const auto& answer : answers)
            answer();
    }

    std::vector<std::function<void()>> held;

private:
    QHash<QString, Answer> m_answers;
};

// A radio the test drives: its state and advertisements are what the test says.
class FixtureCentral final : public BluetoothCentral {
public:
    using State = BluetoothCentral::State;

    State state() const override { return m_state; }
    void startScan() override { ++starts; }
    void stopScan() override { ++stops; }

    void report(State state)
    {
        m_state = state;
        emit stateChanged(state);
    }
    void advertise(const QString& id, int rssi, std::optional<QString> localName = {}, std::optional<QString> peripheralName = {})
    {
        emit advertised({id, std::move(localName), std::move(peripheralName), rssi});
    }

    int starts = 0;
    int stops = 0;

private:
    State m_state = State::unknown;
};
