#include "hosts/web/web_keys.h"

#include <optional>

#include "machine/pc_keys.h"

namespace hosts {

using machine::PcKey;

namespace {

struct Named {
  std::string_view key;
  PcKey pc_key;
};
// The keys without a character by KeyboardEvent.key; the keypad's with Num Lock off
// browsers name as the grey keys.
constexpr Named named_keys[] = {
    {"Enter", PcKey::enter},
    {"Escape", PcKey::escape},
    {"Backspace", PcKey::backspace},
    {"Tab", PcKey::tab},
    {"F1", PcKey::f1},
    {"F2", PcKey::f2},
    {"F3", PcKey::f3},
    {"F4", PcKey::f4},
    {"F5", PcKey::f5},
    {"F6", PcKey::f6},
    {"F7", PcKey::f7},
    {"F8", PcKey::f8},
    {"F9", PcKey::f9},
    {"F10", PcKey::f10},
    {"F11", PcKey::f11},
    {"F12", PcKey::f12},
    {"ArrowUp", PcKey::up},
    {"ArrowDown", PcKey::down},
    {"ArrowLeft", PcKey::left},
    {"ArrowRight", PcKey::right},
    {"Home", PcKey::home},
    {"End", PcKey::end},
    {"PageUp", PcKey::page_up},
    {"PageDown", PcKey::page_down},
    {"Insert", PcKey::insert},
    {"Delete", PcKey::del},
};

// The unshifted character of the key at `code` on the PC's keyboard: what Ctrl and Alt
// combine with.
std::optional<char32_t> place_character(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key") return char32_t(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return char32_t(code[5]);
  constexpr struct {
    std::string_view code;
    char32_t c;
  } punctuation[] = {
      {"Minus", '-'},      {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
      {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Backquote", '`'},
      {"Comma", ','},      {"Period", '.'},    {"Slash", '/'},
  };
  for (const auto& p : punctuation) {
    if (p.code == code) return p.c;
  }
  return std::nullopt;
}

// The one character `key` holds, or nothing if it is a key's name.
std::optional<char32_t> single_character(std::string_view key) {
  if (key.empty()) return std::nullopt;
  size_t end = 0;
  char32_t c = machine::utf8_character(key, end);
  if (end != key.size()) return std::nullopt;
  return c;
}

}  // namespace

bool web_key(const WebKey& key, machine::Console& console) {
  machine::KeyPress press;
  // The Pause key is "Cancel" with Ctrl held: known by its place.
  if (key.code == "Pause") press.key = PcKey::pause;
  for (const Named& n : named_keys) {
    if (n.key == key.key) press.key = n.pc_key;
  }
  press.place = place_character(key.code);
  press.character = single_character(key.key);
  press.ctrl = key.ctrl && !key.alt_graph;
  press.alt = key.alt && !key.alt_graph;
  press.shift = key.shift;
  return machine::press_key(press, console);
}

}  // namespace hosts
