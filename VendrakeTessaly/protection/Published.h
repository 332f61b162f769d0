#pragma once

#include "platform/SettingsStore.h"

#include <QString>

// Sets a published property and announces it, only when it changes: screens re-read a property
// on every announcement.
template <class Owner, class T> void publish(Owner* owner, T& field, const T& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit (owner->*changed)();
}

// A monitor's stored on/off switch: every assignment, also one that changes nothing, stores the
// value under key, then starts the monitor when on and stops it when off.
template <class Owner>
void assignSwitch(Owner* owner, const QString& key, bool& field, bool value, void (Owner::*changed)(),
                  void (Owner::*start)(), void (Owner::*stop)())
{
    SettingsStore::setValue(key, value);
    publish(owner, field, value, changed);
    (owner->*(value ? start : stop))();
}
