// The PC's keyboard tables against the published code page 437 chart and BIOS scan code
// lists.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "machine/pc_keys.h"

namespace {

using machine::alt_scan_code;
using machine::cp437_byte;
using machine::ctrl_character;

// One row serves two tests. An empty byte means the code page has no place for the character:
// cp437_byte must then return std::nullopt and push_character must queue '?'. The name only labels
// a failure.
struct Character {
  const char* name;
  char32_t c;
  std::optional<uint8_t> byte;
};

// The rows sit on the edges of the printable ranges (32 and 126, 128 and 255) and just outside
// them (27, 127, U+0080), and set characters the code page has beside close relatives it lacks.
const Character characters[] = {
    {"space", U' ', 32},
    {"digit", U'0', 48},
    {"capital", U'A', 65},
    {"tilde", U'~', 126},
    {"C cedilla, the first of the upper half", U'\u00C7', 128},
    {"u umlaut", U'\u00FC', 129},
    {"e acute", U'\u00E9', 130},
    {"pound sign", U'\u00A3', 156},
    {"peseta sign", U'\u20A7', 158},
    {"n tilde", U'\u00F1', 164},
    {"reversed not sign", U'\u2310', 169},
    {"one half", U'\u00BD', 171},
    {"light shade", U'\u2591', 176},
    {"full block", U'\u2588', 219},
    {"upper half block", U'\u2580', 223},
    {"alpha", U'\u03B1', 224},
    {"sharp s", U'\u00DF', 225},
    {"infinity", U'\u221E', 236},
    {"degree sign", U'\u00B0', 248},
    {"black square", U'\u25A0', 254},
    {"no-break space, the last", U'\u00A0', 255},
    {"euro sign, newer than the code page", U'\u20AC', std::nullopt},
    {"Cyrillic letter", U'\u0416', std::nullopt},
    {"Cyrillic small ya", U'\u044F', std::nullopt},
    {"Greek small lambda (alpha and pi are there)", U'\u03BB', std::nullopt},
    {"Latin small l with stroke", U'\u0142', std::nullopt},
    {"n-ary summation (capital sigma is there)", U'\u2211', std::nullopt},
    {"CJK ideograph", U'\u4E2D', std::nullopt},
    {"Hangul syllable", U'\uD55C', std::nullopt},
    {"emoji", U'\U0001F600', std::nullopt},
    {"NUL", U'\0', std::nullopt},
    {"control code", U'\x1b', std::nullopt},
    {"DEL", U'\x7f', std::nullopt},
    {"C1 control code", U'\u0080', std::nullopt},
};

TEST(PcKeys, Cp437ByteOfACharacter) {
  for (const Character& ch : characters) {
    SCOPED_TRACE(ch.name);
    // Both sides are optionals, so a returned 0 for NUL would not pass for std::nullopt.
    EXPECT_EQ(cp437_byte(ch.c), ch.byte);
  }
}

// Every character is a key: its code page 437 byte, or '?' for one the code page lacks.
TEST(PcKeys, PushCharacterQueuesItsByteOrTheStandIn) {
  for (const Character& ch : characters) {
    SCOPED_TRACE(ch.name);
    machine::Console console;
    machine::push_character(ch.c, console);
    std::vector<uint8_t> bytes;
    while (console.waiting()) bytes.push_back(console.read());
    // Comparing whole vectors checks the count as well as the value: 'A' must queue exactly {65},
    // the euro sign {63}. NUL must become 63 too, since a 0 read from the console begins an
    // extended key.
    EXPECT_EQ(bytes, std::vector<uint8_t>{ch.byte.value_or('?')});
  }
}

// Every byte from 32 to 126 and from 128 to 255 is the byte of exactly one character: a
// doubled or mistyped entry in the table leaves a byte without one.
TEST(PcKeys, Cp437GivesEachPrintableByteOnce) {
  std::array<int, 256> characters_of{};
  // The counter has to be wider than 16 bits, or c < 0x10000 would never turn false.
  for (char32_t c = 0; c < 0x10000; c++) {
    if (std::optional<uint8_t> b = cp437_byte(c)) characters_of[*b]++;
  }
  for (int b = 0; b < 256; b++) {
    SCOPED_TRACE(b);
    // Bytes 0 to 31 and 127 must belong to no character, which leaves 95 + 128 = 223 bytes with
    // one each.
    EXPECT_EQ(characters_of[b], (b >= 32 && b != 127) ? 1 : 0);
  }
}

struct Combination {
  char32_t key;
  std::optional<uint8_t> code;
};

TEST(PcKeys, AltScanCodes) {
  // Letters and punctuation give the key's own scan code, whatever the letter's case. The digit
  // row gives its scan code plus 118: '1' at 2 becomes 120 and '=' at 13 becomes 131.
  const Combination alt[] = {
      {U'q', 16},           {U'w', 17},           {U'p', 25},
      {U'a', 30},           {U'l', 38},           {U'z', 44},
      {U'm', 50},           {U'Q', 16},           {U'M', 50},
      {U'1', 120},          {U'2', 121},          {U'9', 128},
      {U'0', 129},          {U'-', 130},          {U'=', 131},
      {U'[', 26},           {U']', 27},           {U';', 39},
      {U'\'', 40},          {U'`', 41},           {U'\\', 43},
      {U',', 51},           {U'.', 52},           {U'/', 53},
      {U' ', std::nullopt}, {U'!', std::nullopt}, {U'\u00E9', std::nullopt},
  };
  for (const Combination& k : alt) {
    SCOPED_TRACE(uint32_t(k.key));
    EXPECT_EQ(alt_scan_code(k.key), k.code);
  }
}

TEST(PcKeys, CtrlCharacters) {
  // Each code is the low five bits of an ASCII character: 'a' is 97, and 97 & 31 is 1. '6' and '-'
  // count as their shifted characters ^ (94) and _ (95), hence 30 and 31. '@' must give nothing
  // rather than 0.
  const Combination ctrl[] = {
      {U'a', 1},
      {U'A', 1},
      {U'c', 3},
      {U'z', 26},
      {U'Z', 26},
      {U'[', 27},
      {U'\\', 28},
      {U']', 29},
      {U'6', 30},
      {U'-', 31},
      {U'1', std::nullopt},
      {U'@', std::nullopt},
      {U' ', std::nullopt},
  };
  for (const Combination& k : ctrl) {
    SCOPED_TRACE(uint32_t(k.key));
    EXPECT_EQ(ctrl_character(k.key), k.code);
  }
}

// The keys a Wayland keymap names by the kernel's key codes, the PC's scan codes: the
// US keyboard's unshifted character at each.
TEST(PcKeys, ScanCodeCharacters) {
  const struct {
    uint32_t scan;
    std::optional<char32_t> c;
  } keys[] = {
      {2, U'1'},         {11, U'0'},         {13, U'='},         {16, U'q'},         {27, U']'},
      {30, U'a'},        {41, U'`'},         {43, U'\\'},        {44, U'z'},         {53, U'/'},
      {1, std::nullopt}, {14, std::nullopt}, {28, std::nullopt}, {57, std::nullopt},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.scan);
    EXPECT_EQ(machine::scan_code_character(k.scan), k.c);
  }
}

TEST(PcKeys, FunctionKeys) {
  // F1 to F10 follow 58 + n, but F11 and F12 do not continue the run: the same sum would give 69
  // and 70 instead of 133 and 134.
  const uint8_t codes[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
  for (int n = 1; n <= 12; n++) EXPECT_EQ(machine::function_key(n), codes[n - 1]) << "F" << n;
}

}  // namespace
