// What a terminal is asked of what it can draw, what its replies mean, and the replies
// told apart from the keys typed around them; the asking itself is detect.h's.
//
// At start-up the terminal is sent a batch of queries ending with the primary device
// attributes request (DA1), which every terminal answers, and answers after everything
// sent before it:
//   ESC _ G i=31,...,a=q,t=d ... ESC \   kitty graphics: "ESC _ G i=31;OK ESC \"
//   ESC _ G i=32,...,a=q,t=s;NAME ESC \  the same from shared memory NAME: OK only on
//                                        this machine
//   CSI 48;2;1;2;3 m  DCS $ q m ST       DECRQSS of the colours just set: a terminal with
//                                        24-bit colour gives them back as set
//   CSI 14 t                             the text area in pixels: CSI 4 ; height ; width t
//   CSI ? 2 ; 1 ; 0 S                    the largest sixel image: CSI ? 2 ; 0 ; w ; h S
//   CSI c                                DA1: CSI ? attributes c, attribute 4 is sixel
// The kitty queries are left out inside a multiplexer (tmux takes an APC string for the
// pane's title), the shared memory one where the terminal is not on this machine.
// The same DA1 request later marks how far the terminal has got with what it was sent.
// Replies arrive on the terminal's input, between keys; a reply is taken whole and never
// seen as keys, and anything that is not a reply's beginning is a key. Replies of shapes
// no key has (CSI ? ... final, OSC number ; ... BEL or ST) that we did not ask for are
// taken out too, and mean nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hosts {

// The queries above, DA1 last; the kitty queries only when `ask_kitty`, the one from
// shared memory only with a name, the 24-bit colour check only when `ask_colour`.
std::string detection_queries(bool ask_kitty, std::string_view shared_memory_name, bool ask_colour);
constexpr std::string_view device_attributes_request = "\x1b[c";

struct Reply {
  enum Kind {
    device_attributes,
    kitty_graphics,
    status_string,
    text_area_pixels,
    graphics_geometry,
    unrecognised  // numbers: its parameters, or an OSC's number
  };
  Kind kind;
  std::vector<int> numbers;  // the parameters; kitty graphics: the image id
  std::string text;          // a kitty reply's message, a status string's body
};

// No reply we ask for is longer; anything longer is keys.
constexpr size_t longest_reply = 512;

// Whether `bytes` begin with a reply: `none` when their first byte cannot begin one (it
// is a key), `partial` when they are the beginning of one, `whole` with its length and
// contents.
enum class Match { none, partial, whole };
Match match_reply(std::string_view bytes, size_t& length, Reply& reply);

// What the replies to the detection queries say.
struct TerminalAnswers {
  bool answered = false;  // DA1 came back: the terminal answers in order
  bool kitty_graphics = false;
  bool kitty_shared_memory = false;  // it read our shared memory: it is on this machine
  bool sixel = false;
  bool told_colour = false;  // it answered the 24-bit check, and so:
  bool direct_colour = false;
  int width_px = 0, height_px = 0;     // the text area, 0 if not told
  int graphics_w = 0, graphics_h = 0;  // the largest sixel image, 0 if not told

  void take(const Reply& reply);
};

// The terminal's input as it is read: replies taken out, the bytes of keys kept in order.
class InputFilter {
 public:
  // Takes the next byte; returns whether it completed a reply (then in `reply`).
  bool feed(char byte, Reply& reply);
  // The beginning of a reply that was never finished was keys after all.
  void flush();
  // Bytes that may be the beginning of a reply are held.
  bool holding() const { return !held_.empty(); }
  std::string_view held() const { return held_; }
  // The bytes of keys so far, oldest first; the caller takes them from the front.
  std::string& keys() { return keys_; }
  const std::string& keys() const { return keys_; }

 private:
  std::string held_, keys_;
};

}  // namespace hosts
