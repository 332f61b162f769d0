#pragma once

#include <QObject>

// Sets a published property and announces it, only when it changes: screens re-read a property
// on every announcement. Main thread only.
template <class Owner, class T> void publish(Owner* owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit (owner->*changed)();
}
