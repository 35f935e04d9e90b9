#include "hosts/terminal/capabilities.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace hosts {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The locale named for characters, as the C library resolves LC_ALL, LC_CTYPE and LANG.
// A locale that is not installed here still names its character set after the dot
// (en_US.UTF-8@euro); one that names none is the C library's default, ASCII.
std::string locale_codeset() {
  if (locale_t l = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    std::string codeset = nl_langinfo_l(CODESET, l);
    freelocale(l);
    return codeset;
  }
  std::string name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = env(var);
    if (!name.empty()) break;
  }
  size_t dot = name.find('.');
  if (dot == std::string::npos) return "ANSI_X3.4-1968";
  std::string codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

std::optional<int> colours_of(const std::string& term) {
  if (term.empty()) return std::nullopt;
  int err = 0;
  // Not the terminal's descriptor: only the entry is read, nothing is sent.
  if (setupterm(term.c_str(), -1, &err) != 0) return std::nullopt;
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return std::max(colours, 0);  // -1: the entry has none
}

bool is_utf8(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') name += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return name == "utf8";
}

}  // namespace

TerminalFacts terminal_facts() {
  TerminalFacts f;
  f.term = env("TERM");
  f.colorterm = env("COLORTERM");
  f.in_tmux = !env("TMUX").empty();
  f.over_ssh =
      !env("SSH_CONNECTION").empty() || !env("SSH_CLIENT").empty() || !env("SSH_TTY").empty();
  f.codeset = locale_codeset();
  f.terminfo_colours = colours_of(f.term);
  return f;
}

std::optional<Capabilities> capabilities(const TerminalFacts& f, std::string& why) {
  if (f.term.empty() || f.term == "dumb" || f.terminfo_colours == 0) {
    why = "the terminal (TERM=" + f.term + ") cannot show colours";
    return std::nullopt;
  }
  Capabilities c{ColourMode::indexed256, is_utf8(f.codeset)};
  std::string_view t = f.term;
  c.multiplexer = f.in_tmux || starts_with(t, "screen") || starts_with(t, "tmux");
  c.same_machine = !f.over_ssh;
  if (f.in_tmux) {
    c.colours = ColourMode::direct;
  } else if (starts_with(t, "screen")) {
    c.colours = ColourMode::indexed256;
    c.colours_certain = true;
  } else if (f.colorterm == "truecolor" || f.colorterm == "24bit" || starts_with(t, "tmux") ||
             t.find("direct") != std::string_view::npos || t == "xterm-kitty" || t == "alacritty" ||
             starts_with(t, "foot") || t == "wezterm" || t == "contour") {
    c.colours = ColourMode::direct;
  }
  return c;
}

}  // namespace hosts
