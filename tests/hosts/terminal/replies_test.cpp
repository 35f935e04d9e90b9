// What terminals answer at start-up, as measured from each of them, and keys typed
// among the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/replies.h"

namespace {

using hosts::InputFilter;
using hosts::Reply;
using hosts::TerminalAnswers;

struct Answer {
  const char* terminal;
  const char* replies;  // all the terminal sent to the detection queries
  bool kitty, shared_memory, sixel, told_colour, direct;
  int width_px, height_px, graphics_w, graphics_h;
};

class Answers : public testing::TestWithParam<Answer> {};

TEST_P(Answers, TellWhatTheTerminalDraws) {
  const Answer& a = GetParam();
  InputFilter filter;
  TerminalAnswers answers;
  Reply reply;
  for (char c : std::string(a.replies)) {
    if (filter.feed(c, reply)) answers.take(reply);
  }
  EXPECT_EQ(filter.keys(), "");
  EXPECT_FALSE(filter.holding());
  EXPECT_TRUE(answers.answered);
  EXPECT_EQ(answers.kitty_graphics, a.kitty);
  EXPECT_EQ(answers.kitty_shared_memory, a.shared_memory);
  EXPECT_EQ(answers.sixel, a.sixel);
  EXPECT_EQ(answers.told_colour, a.told_colour);
  EXPECT_EQ(answers.direct_colour, a.direct);
  EXPECT_EQ(answers.width_px, a.width_px);
  EXPECT_EQ(answers.height_px, a.height_px);
  EXPECT_EQ(answers.graphics_w, a.graphics_w);
  EXPECT_EQ(answers.graphics_h, a.graphics_h);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Measured, Answers,
    testing::Values(
        // xterm 379: no window operations, the geometry query not for this terminal type.
        Answer{"xterm",
               "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?2;3S\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
               false, false, false, true, true, 0, 0, 0, 0},
        Answer{"xterm_vt340",
               "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?2;0;480;312S\x1b[?63;1;2;4;6;9;15;16;22;28c",
               false, false, true, true, true, 0, 0, 480, 312},
        // mlterm keeps 256 colours, and says so; its geometry answer is an error.
        Answer{"mlterm",
               "\x1bP1$r0;48;5;16m\x1b\\\x1b[4;456;800t\x1b[?1;3;0S"
               "\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
               false, false, true, true, false, 800, 456, 0, 0},
        Answer{"foot", "\x1b[?62;4;22c", false, false, true, false, false, 0, 0, 0, 0},
        // kitty 0.26.5, from a shared memory object it could read and one it could not.
        Answer{"kitty",
               "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;OK\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\"
               "\x1b[4;396;639t\x1b[?62;c",
               true, true, false, true, true, 639, 396, 0, 0},
        Answer{"kitty_elsewhere",
               "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;ENOENT:Failed to open shared memory\x1b\\"
               "\x1b[?62;c",
               true, false, false, false, false, 0, 0, 0, 0},
        // tmux 3.3a answers DA1 itself and passes nothing on.
        Answer{"tmux", "\x1b[?1;2c", false, false, false, false, false, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<Answer>& p) { return p.param.terminal; });
// clang-format on

struct Stream {
  const char* name;
  const char* bytes;
  const char* keys;  // the keys among them, in order
  std::vector<Reply::Kind> replies;
  bool holding;  // ends inside what may yet be a reply
};

class Streams : public testing::TestWithParam<Stream> {};

TEST_P(Streams, KeysKeptInOrderAndAnswersTakenOut) {
  const Stream& s = GetParam();
  InputFilter filter;
  std::vector<Reply::Kind> replies;
  Reply reply;
  for (char c : std::string(s.bytes)) {
    if (filter.feed(c, reply)) replies.push_back(reply.kind);
  }
  EXPECT_EQ(filter.keys(), s.keys);
  EXPECT_EQ(replies, s.replies);
  EXPECT_EQ(filter.holding(), s.holding);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Input, Streams,
    testing::Values(
        Stream{"key_before_answer", "a\x1b[?62;c", "a", {Reply::device_attributes}, false},
        Stream{"key_after_answer", "\x1b[?1;2cq", "q", {Reply::device_attributes}, false},
        Stream{"arrow", "\x1b[A\x1b[?1;2c", "\x1b[A", {Reply::device_attributes}, false},
        Stream{"end_key_with_parameters", "\x1b[4;5~", "\x1b[4;5~", {}, false},
        Stream{"insert_key", "\x1b[2~", "\x1b[2~", {}, false},
        Stream{"alt_p", "\x1bPx", "\x1bPx", {}, false},
        Stream{"alt_underscore", "\x1b_x", "\x1b_x", {}, false},
        Stream{"esc_esc_arrow", "\x1b\x1b[B", "\x1b\x1b[B", {}, false},
        Stream{"between_answers", "\x1b_Gi=31;OK\x1b\\z\x1bP1$rm\x1b\\",
               "z", {Reply::kitty_graphics, Reply::status_string}, false},
        Stream{"answer_cut_off", "x\x1b[?62;", "x", {}, true},
        Stream{"lone_esc", "\x1b", "", {}, true},
        Stream{"window_pixels", "\x1b[4;396;639t", "", {Reply::text_area_pixels}, false},
        // Replies of shapes no key has, not asked for: taken out, never keys.
        Stream{"background_colour_bel", "\x1b]11;rgb:zz\x07q", "q",
               {Reply::unrecognised}, false},
        Stream{"background_colour_st", "\x1b]11;rgb:0000/0000/0000\x1b\\",
               "", {Reply::unrecognised}, false},
        Stream{"mode_report", "\x1b[?2026;2$yz", "z", {Reply::unrecognised}, false},
        Stream{"keyboard_flags", "\x1b[?0u", "", {Reply::unrecognised}, false},
        Stream{"alt_close_bracket", "\x1b]x", "\x1b]x", {}, false},
        Stream{"colour_cut_off", "\x1b]11;rgb:00", "", {}, true}),
    [](const testing::TestParamInfo<Stream>& p) { return p.param.name; });
// clang-format on

TEST(InputFilter, FlushGivesWhatWasHeldAsKeys) {
  InputFilter filter;
  Reply reply;
  for (char c : std::string("k\x1b[1;5")) filter.feed(c, reply);
  filter.flush();
  EXPECT_EQ(filter.keys(), "k\x1b[1;5");
  EXPECT_FALSE(filter.holding());
}

TEST(Queries, EndWithDeviceAttributesAndNameTheSharedMemoryInBase64) {
  std::string q = hosts::detection_queries(true, "/torvex-1", true);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
  EXPECT_NE(q.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), std::string::npos);
  // base64("/torvex-1") by hand: "/to" "rve" "x-1".
  EXPECT_NE(q.find("a=q,t=s,f=24;L3RvcnZleC0x\x1b\\"), std::string::npos);
  EXPECT_EQ(hosts::detection_queries(true, "", true).find("t=s"), std::string::npos);
  // Under GNU screen no 24-bit colour goes out, not even to ask.
  EXPECT_NE(q.find("\x1b[48;2;1;2;3m"), std::string::npos);
  EXPECT_EQ(hosts::detection_queries(true, "", false).find("48;2;"), std::string::npos);
}

// Inside tmux an APC string is the pane's title: no kitty query goes out at all.
TEST(Queries, NoApplicationProgramCommandInsideAMultiplexer) {
  std::string q = hosts::detection_queries(false, "/torvex-1", true);
  EXPECT_EQ(q.find("\x1b_"), std::string::npos);
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

}  // namespace
