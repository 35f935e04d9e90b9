// What the terminal can show, from TERM, COLORTERM, TMUX, the locale's character set and
// the colours of TERM's terminfo entry; and those facts as read from a real environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "hosts/terminal/capabilities.h"

namespace {

using hosts::ColourMode;
using hosts::TerminalFacts;

// Checks the choice of colour mode and character set in two halves. The table feeds made-up facts
// to hosts::capabilities and compares the verdict, including the message on refusal. The Facts
// tests set real environment variables and check what hosts::terminal_facts reads from them. Those
// variables belong to the whole process, so the fixture clears them before each test.
struct Case {
  const char* name;
  // In order: TERM, COLORTERM, whether inside tmux, the character set, and terminfo's colour
  // count, which is nullopt when TERM has no entry.
  TerminalFacts facts;
  // When true, the two expectations below are not looked at.
  bool refused;
  // A row that stops after refused expects 256 colours and UTF-8.
  ColourMode colours = ColourMode::indexed256;
  bool utf8 = true;
};

// Terminfo colour counts as ncurses' entries give them: screen 8, xterm-256color 256,
// vt100 and dumb none.
const Case cases[] = {
    {"tmux, whose default TERM is screen",
     {"screen", "", true, "UTF-8", 8},
     false,
     ColourMode::direct},
    {"tmux with its own TERM",
     {"tmux-256color", "", true, "UTF-8", 256},
     false,
     ColourMode::direct},
    {"GNU screen", {"screen", "", false, "UTF-8", 8}, false, ColourMode::indexed256},
    {"GNU screen with the COLORTERM of the terminal it runs in",
     {"screen.xterm-256color", "truecolor", false, "UTF-8", 256},
     false,
     ColourMode::indexed256},
    {"tmux's TERM over ssh, no TMUX",
     {"tmux-256color", "", false, "UTF-8", 256},
     false,
     ColourMode::direct},
    {"COLORTERM truecolor",
     {"xterm-256color", "truecolor", false, "UTF-8", 256},
     false,
     ColourMode::direct},
    {"COLORTERM 24bit", {"xterm", "24bit", false, "UTF-8", 8}, false, ColourMode::direct},
    {"256 colours only", {"xterm-256color", "", false, "UTF-8", 256}, false},
    {"COLORTERM that promises nothing", {"xterm", "yes", false, "UTF-8", 8}, false},
    {"a direct-colour entry",
     {"xterm-direct", "", false, "UTF-8", 16777216},
     false,
     ColourMode::direct},
    {"kitty", {"xterm-kitty", "", false, "UTF-8", 256}, false, ColourMode::direct},
    {"the Linux console", {"linux", "", false, "UTF-8", 8}, false},
    {"no terminfo entry for TERM", {"some-new-terminal", "", false, "UTF-8", std::nullopt}, false},
    {"vt100: an entry without colours", {"vt100", "", false, "UTF-8", 0}, true},
    {"dumb", {"dumb", "", false, "UTF-8", 0}, true},
    {"dumb without a terminfo entry", {"dumb", "", false, "UTF-8", std::nullopt}, true},
    {"TERM unset", {"", "truecolor", false, "UTF-8", std::nullopt}, true},
    {"the C locale",
     {"xterm-256color", "", false, "ANSI_X3.4-1968", 256},
     false,
     ColourMode::indexed256,
     false},
    {"Latin-1",
     {"xterm-256color", "truecolor", false, "ISO-8859-1", 256},
     false,
     ColourMode::direct,
     false},
    {"UTF-8 spelt as in a locale's name",
     {"xterm-256color", "", false, "utf8", 256},
     false,
     ColourMode::indexed256,
     true},
    {"the C locale in tmux",
     {"screen", "", true, "ANSI_X3.4-1968", 8},
     false,
     ColourMode::direct,
     false},
};

// Shares its name with hosts::Capabilities, which is why the test body writes that type with its
// namespace.
class Capabilities : public testing::TestWithParam<Case> {};

TEST_P(Capabilities, FromTheFacts) {
  const Case& c = GetParam();
  std::string why;
  std::optional<hosts::Capabilities> got = hosts::capabilities(c.facts, why);
  if (c.refused) {
    EXPECT_FALSE(got);
    // The message quotes TERM as given, so the row with TERM unset expects "(TERM=)".
    EXPECT_EQ(why, "the terminal (TERM=" + c.facts.term + ") cannot show colours");
    // A refusal carries no value, so the checks below must not be reached.
    return;
  }
  // ASSERT, not EXPECT: it leaves the test before an empty optional is dereferenced, and prints
  // the reason given.
  ASSERT_TRUE(got) << why;
  EXPECT_EQ(got->colours, c.colours);
  EXPECT_EQ(got->utf8, c.utf8);
}

// gtest wants unique names of letters, digits and underscores. The index keeps them unique even if
// two case names differ only in punctuation; "GNU screen", the third row, becomes "2GNU_screen".
std::string case_name(const testing::TestParamInfo<Case>& p) {
  std::string name = std::to_string(p.index);
  for (const char* c = p.param.name; *c; c++) {
    bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    name += alnum ? *c : '_';
  }
  return name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Terminals, Capabilities, testing::ValuesIn(cases), case_name);
// clang-format on

// The facts from the environment, the C library's locales and ncurses' terminfo entries.
class Facts : public testing::Test {
 protected:
  // Clears whatever the shell running the tests has set, and what an earlier test left behind,
  // since nothing is restored afterwards.
  void SetUp() override {
    for (const char* v : {"TERM", "COLORTERM", "TMUX", "LC_ALL", "LC_CTYPE", "LANG"}) {
      unsetenv(v);
    }
  }
};

// An entry without colours gives 0 and a missing entry nullopt. The two must stay apart: in the
// table above vt100 with 0 is refused, while an unknown terminal with nullopt gets 256 colours.
// The first two checks need the xterm-256color and vt100 entries installed.
TEST_F(Facts, TerminfoColours) {
  setenv("TERM", "xterm-256color", 1);
  EXPECT_EQ(hosts::terminal_facts().terminfo_colours, 256);
  setenv("TERM", "vt100", 1);
  EXPECT_EQ(hosts::terminal_facts().terminfo_colours, 0);
  setenv("TERM", "no-such-terminal-anywhere", 1);
  EXPECT_EQ(hosts::terminal_facts().terminfo_colours, std::nullopt);
}

TEST_F(Facts, EnvironmentAndTmux) {
  setenv("TERM", "screen", 1);
  setenv("COLORTERM", "truecolor", 1);
  setenv("TMUX", "/tmp/tmux-0/default,1234,0", 1);
  TerminalFacts f = hosts::terminal_facts();
  EXPECT_EQ(f.term, "screen");
  EXPECT_EQ(f.colorterm, "truecolor");
  EXPECT_TRUE(f.in_tmux);
  // Set but empty counts as not being in tmux.
  setenv("TMUX", "", 1);
  EXPECT_FALSE(hosts::terminal_facts().in_tmux);
}

// The steps build on each other: LANG stays C.UTF-8 from its setting to the end, so each later
// result shows another variable overriding it. ANSI_X3.4-1968 is glibc's name for ASCII.
TEST_F(Facts, TheLocalesCharacterSet) {
  EXPECT_EQ(hosts::terminal_facts().codeset, "ANSI_X3.4-1968");  // no locale named: C
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(hosts::terminal_facts().codeset, "UTF-8");
  setenv("LC_ALL", "C", 1);  // LC_ALL over LANG
  EXPECT_EQ(hosts::terminal_facts().codeset, "ANSI_X3.4-1968");
  // LC_ALL outranks LC_CTYPE too, so it has to go before LC_CTYPE can have an effect.
  unsetenv("LC_ALL");
  setenv("LC_CTYPE", "POSIX", 1);  // LC_CTYPE over LANG
  EXPECT_EQ(hosts::terminal_facts().codeset, "ANSI_X3.4-1968");
  // A locale not installed here still names its character set.
  setenv("LC_CTYPE", "xx_YY.ISO-8859-15@euro", 1);
  // The character set is the part between the dot and the @ modifier.
  EXPECT_EQ(hosts::terminal_facts().codeset, "ISO-8859-15");
  setenv("LC_CTYPE", "xx_YY.UTF-8", 1);
  // Without a modifier the character set runs to the end of the name.
  EXPECT_EQ(hosts::terminal_facts().codeset, "UTF-8");
}

}  // namespace
