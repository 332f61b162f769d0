#pragma once

#include <QString>

// A fresh random UUID (version 4) in its canonical text form: 36 characters, upper case, no
// braces.
//
// Ids are made for every record and finding of a scan, from every scanning thread at once, so
// each thread draws from a generator of its own, seeded once from the system's random source:
// asking the system for every id costs microseconds and serialises the threads. The ids only
// tell records apart; nothing secret is ever made from them.
QString uuidText();
