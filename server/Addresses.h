#pragma once

#include <string>
#include <string_view>

// E-mail addresses as the server keeps and compares them. Two spellings that Unicode treats as
// the same text (compatibility forms such as the Kelvin sign for "K", or composed and decomposed
// accents) are one address.

// The address as stored and shown: NFKC.
std::string normalizedAddress(const std::string& email);
// The key that addresses are compared by: NFKC, case-folded, NFKC again.
std::string addressKey(const std::string& email);

// Whether the address holds a character that shows nothing or only steers how text is shown:
// Unicode's default-ignorable code points (soft hyphen, zero-width space and joiners, word joiner,
// byte order mark, variation selectors, tags, fillers) and every format character (the
// bidirectional controls among them). Such an address displays like another one, so it is
// refused rather than stored or looked up; normalisation keeps most of them.
bool hasInvisibleCharacters(const std::string& email);
inline constexpr std::string_view invisibleCharactersMessage =
    "The email address contains an invisible or formatting character (such as a zero-width space or a soft "
    "hyphen). Please type it again.";
// The address with each such character written as <U+XXXX>, so that the log shows it.
std::string visibleAddress(const std::string& email);
