#include "hosts/web/web_keys.h"

#include <cstdint>
#include <optional>

#include "machine/pc_keys.h"

namespace hosts {

using machine::alt_scan_code;
using machine::ctrl_character;
using machine::function_key;
namespace scan_code = machine::scan_code;

namespace {

struct Named {
  std::string_view key;
  uint8_t scan_code;
};
// The grey keys, and the keypad's with Num Lock off, which browsers name the same.
constexpr Named extended_keys[] = {
    {"ArrowUp", scan_code::up},     {"ArrowDown", scan_code::down},
    {"ArrowLeft", scan_code::left}, {"ArrowRight", scan_code::right},
    {"Home", scan_code::home},      {"End", scan_code::end},
    {"PageUp", scan_code::page_up}, {"PageDown", scan_code::page_down},
    {"Insert", scan_code::insert},  {"Delete", scan_code::del},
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
  std::optional<char32_t> place = place_character(key.code);
  if (key.ctrl && !key.alt_graph) {
    if (key.code == "KeyC" || key.code == "Pause") {
      console.request_break();
      return true;
    }
    if (key.code == "Digit2") {
      console.push_extended(scan_code::ctrl_at);
      return true;
    }
    if (std::optional<uint8_t> b = place ? ctrl_character(*place) : std::nullopt) {
      console.push(*b);
      return true;
    }
  } else if (key.alt && !key.alt_graph) {
    if (std::optional<uint8_t> scan = place ? alt_scan_code(*place) : std::nullopt) {
      console.push_extended(*scan);
      return true;
    }
  }
  if (key.key == "Enter") {
    console.push(13);
    return true;
  }
  if (key.key == "Escape") {
    console.push(27);
    return true;
  }
  if (key.key == "Backspace") {
    console.push(8);
    return true;
  }
  if (key.key == "Tab") {
    // Shift+Tab is the back tab, an extended key.
    if (key.shift) {
      console.push_extended(scan_code::back_tab);
    } else {
      console.push(9);
    }
    return true;
  }
  if (key.key.size() >= 2 && key.key.size() <= 3 && key.key[0] == 'F') {
    int n = 0;
    for (char d : key.key.substr(1)) n = d >= '0' && d <= '9' ? 10 * n + (d - '0') : 99;
    if (n >= 1 && n <= 12) {
      console.push_extended(function_key(n));
      return true;
    }
  }
  for (const Named& e : extended_keys) {
    if (e.key == key.key) {
      console.push_extended(e.scan_code);
      return true;
    }
  }
  std::optional<char32_t> c = single_character(key.key);
  if (!c) return false;
  machine::push_character(*c, console);
  return true;
}

}  // namespace hosts
