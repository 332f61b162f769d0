#pragma once

#include <string>

// E-mail addresses as the server keeps and compares them. Two spellings that Unicode treats as
// the same text (compatibility forms such as the Kelvin sign for "K", or composed and decomposed
// accents) are one address.

// The address as stored and shown: NFKC.
std::string normalizedAddress(const std::string& email);
// The key that addresses are compared by: NFKC, case-folded, NFKC again.
std::string addressKey(const std::string& email);
