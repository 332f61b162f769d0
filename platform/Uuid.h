#pragma once

#include <QString>

// A fresh random UUID in its canonical text form: 36 characters, upper case, no braces.
QString uuidText();
