#pragma once

#include "platform/Published.h"
#include "platform/SettingsStore.h"

#include <QString>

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
