#include "hosts/terminal/replies.h"

#include <charconv>

#include "hosts/shared/sequence_text.h"

namespace hosts {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The numbers of "12;3;;45" (an empty one is 0).
std::vector<int> numbers_of(std::string_view s) {
  std::vector<int> n;
  size_t i = 0;
  for (;;) {
    size_t end = s.find(';', i);
    std::string_view part = s.substr(i, end == std::string_view::npos ? end : end - i);
    int v = 0;
    std::from_chars(part.data(), part.data() + part.size(), v);
    n.push_back(v);
    if (end == std::string_view::npos) return n;
    i = end + 1;
  }
}

// A control string "ESC <intro> body ESC \": its body's length once whole.
Match string_reply(std::string_view bytes, size_t& body_end) {
  size_t st = bytes.find("\x1b\\", 2);
  if (st == std::string_view::npos) {
    // Within the string only the ESC of its end may come.
    size_t esc = bytes.find('\x1b', 2);
    return esc == std::string_view::npos || esc == bytes.size() - 1 ? Match::partial : Match::none;
  }
  body_end = st;
  return Match::whole;
}

}  // namespace

std::string detection_queries(bool ask_kitty, std::string_view shared_memory_name,
                              bool ask_colour) {
  std::string q;
  if (ask_kitty) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  if (ask_kitty && !shared_memory_name.empty()) {
    q += "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;";
    append_base64(q, reinterpret_cast<const uint8_t*>(shared_memory_name.data()),
                  shared_memory_name.size());
    q += "\x1b\\";
  }
  if (ask_colour) q += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";
  q += "\x1b[14t";
  q += "\x1b[?2;1;0S";
  q += device_attributes_request;
  return q;
}

namespace {

// CSI ? numbers c, CSI ? numbers S, or CSI 4 ; numbers t, from `bytes` "ESC [ ..."; any
// other CSI ? numbers [intermediates] final, unrecognised.
Match match_control_sequence(std::string_view bytes, size_t& length, Reply& reply) {
  if (bytes.size() == 2) return Match::partial;
  bool private_marker = bytes[2] == '?';
  if (!private_marker && bytes[2] != '4') return Match::none;
  if (!private_marker) {
    if (bytes.size() == 3) return Match::partial;
    if (bytes[3] != ';') return Match::none;
  }
  const size_t first = private_marker ? 3 : 2;
  size_t i = private_marker ? 3 : 4;
  while (i < bytes.size() && (is_digit(bytes[i]) || bytes[i] == ';')) i++;
  const size_t params_end = i;
  // Intermediate bytes (DECRPM's $) only in a reply we did not ask for.
  while (private_marker && i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2f) i++;
  if (i == bytes.size()) return Match::partial;
  char final = bytes[i];
  std::string_view params = bytes.substr(first, params_end - first);
  if (private_marker && (final < 0x40 || final > 0x7e)) return Match::none;
  if (params_end < i) {
    reply.kind = Reply::unrecognised;
  } else if (private_marker && final == 'c') {
    reply.kind = Reply::device_attributes;
  } else if (private_marker && final == 'S') {
    reply.kind = Reply::graphics_geometry;
  } else if (!private_marker && final == 't') {
    reply.kind = Reply::text_area_pixels;
  } else if (private_marker) {
    reply.kind = Reply::unrecognised;
  } else {
    return Match::none;
  }
  reply.numbers = numbers_of(params);
  reply.text.clear();
  length = i + 1;
  return Match::whole;
}

// DCS 1 $ r body ST (or 0 $ r ST for a request it does not know), from `bytes` "ESC P ...".
Match match_status_string(std::string_view bytes, size_t& length, Reply& reply) {
  static constexpr std::string_view valid = "1$r", invalid = "0$r";
  std::string_view head = bytes.substr(2, 3);
  if (valid.substr(0, head.size()) != head && invalid.substr(0, head.size()) != head) {
    return Match::none;
  }
  if (bytes.size() < 5) return Match::partial;
  size_t body_end = 0;
  Match m = string_reply(bytes, body_end);
  if (m != Match::whole) return m;
  reply.kind = Reply::status_string;
  reply.numbers = {bytes[2] - '0'};
  reply.text = std::string(bytes.substr(5, body_end - 5));
  length = body_end + 2;
  return Match::whole;
}

// The image id among the keys "k=v,k=v" of a kitty reply, 0 if none.
int image_id(std::string_view keys) {
  int id = 0;
  for (size_t k = 0; k < keys.size();) {
    size_t comma = keys.find(',', k);
    std::string_view key = keys.substr(k, comma == std::string_view::npos ? comma : comma - k);
    if (key.substr(0, 2) == "i=") std::from_chars(key.data() + 2, key.data() + key.size(), id);
    if (comma == std::string_view::npos) break;
    k = comma + 1;
  }
  return id;
}

// APC G keys ; message ST, from `bytes` "ESC _ ...".
Match match_kitty_graphics(std::string_view bytes, size_t& length, Reply& reply) {
  if (bytes.size() == 2) return Match::partial;
  if (bytes[2] != 'G') return Match::none;
  size_t body_end = 0;
  Match m = string_reply(bytes, body_end);
  if (m != Match::whole) return m;
  std::string_view body = bytes.substr(3, body_end - 3);
  size_t semicolon = body.find(';');
  reply.kind = Reply::kitty_graphics;
  reply.numbers = {image_id(body.substr(0, semicolon))};
  reply.text = semicolon == std::string_view::npos ? "" : std::string(body.substr(semicolon + 1));
  length = body_end + 2;
  return Match::whole;
}

// OSC number ; text, ended by BEL or ST (a colour's answer, say), from `bytes` "ESC ] ...".
Match match_operating_system_command(std::string_view bytes, size_t& length, Reply& reply) {
  if (bytes.size() == 2) return Match::partial;
  if (!is_digit(bytes[2])) return Match::none;
  size_t end = bytes.find_first_of("\x07\x1b", 3);
  if (end == std::string_view::npos) return Match::partial;
  if (bytes[end] == '\x1b') {
    if (end + 1 == bytes.size()) return Match::partial;
    if (bytes[end + 1] != '\\') return Match::none;
  }
  reply.kind = Reply::unrecognised;
  reply.numbers = numbers_of(bytes.substr(2, bytes.find(';', 2) - 2).substr(0, end - 2));
  reply.text.clear();
  length = bytes[end] == '\x07' ? end + 1 : end + 2;
  return Match::whole;
}

}  // namespace

Match match_reply(std::string_view bytes, size_t& length, Reply& reply) {
  if (bytes.empty() || bytes[0] != '\x1b') return Match::none;
  if (bytes.size() == 1) return Match::partial;
  if (bytes.size() > longest_reply) return Match::none;
  switch (bytes[1]) {
    case '[': return match_control_sequence(bytes, length, reply);
    case 'P': return match_status_string(bytes, length, reply);
    case '_': return match_kitty_graphics(bytes, length, reply);
    case ']': return match_operating_system_command(bytes, length, reply);
    default: return Match::none;
  }
}

void TerminalAnswers::take(const Reply& reply) {
  const std::vector<int>& n = reply.numbers;
  switch (reply.kind) {
    case Reply::device_attributes:
      answered = true;
      for (size_t i = 1; i < n.size(); i++) sixel = sixel || n[i] == 4;
      break;
    case Reply::kitty_graphics:
      if (reply.text == "OK") {
        kitty_graphics = kitty_graphics || n[0] == 31;
        kitty_shared_memory = kitty_shared_memory || n[0] == 32;
      }
      break;
    case Reply::status_string: {
      told_colour = true;
      if (n[0] != 1 || reply.text.empty() || reply.text.back() != 'm') break;
      // The colours as set come back as 48;2;1;2;3 or 48:2:1:2:3 or 48:2::1:2:3 (an
      // empty colour space), among other attributes; a terminal with fewer colours
      // gives the nearest it has instead (48;5;16, say).
      std::string sgr = reply.text.substr(0, reply.text.size() - 1);
      for (char& c : sgr) c = c == ':' ? ';' : c;
      sgr = ";" + sgr + ";";
      direct_colour = sgr.find(";48;2;1;2;3;") != std::string::npos ||
                      sgr.find(";48;2;;1;2;3;") != std::string::npos;
      break;
    }
    case Reply::text_area_pixels:
      if (n.size() == 3 && n[0] == 4) {
        height_px = n[1];
        width_px = n[2];
      }
      break;
    case Reply::graphics_geometry:
      // CSI ? 2 ; 0 ; width ; height S: status 0 is success.
      if (n.size() == 4 && n[0] == 2 && n[1] == 0) {
        graphics_w = n[2];
        graphics_h = n[3];
      }
      break;
    case Reply::unrecognised: break;
  }
}

bool InputFilter::feed(char byte, Reply& reply) {
  held_ += byte;
  for (;;) {
    size_t length = 0;
    switch (match_reply(held_, length, reply)) {
      case Match::partial: return false;
      case Match::whole: held_.erase(0, length); return true;
      case Match::none:
        // Its first byte begins no reply: a key. The rest may yet begin one.
        keys_ += held_[0];
        held_.erase(0, 1);
        if (held_.empty()) return false;
        break;
    }
  }
}

void InputFilter::flush() {
  keys_ += held_;
  held_.clear();
}

}  // namespace hosts
