/*
 * Rewrites a style sheet so its rules match only inside windows carrying a given class, and tags
 * windows with that class through markThemedWindow. scopeCss walks the text once, tracking brace
 * depth: outside any block it gathers a selector list or at-rule into a pending buffer, and at
 * each opening brace it splits the list with selectors and prefixes every part with scopeOne. Text
 * inside blocks, including a whole block opened by an at-rule, is copied through unchanged.
 */
#include "kit/theme/css_scope.h"

#include <gtk/gtk.h>

#include <cctype>
#include <vector>

namespace quorvel {

namespace {

// A match needs the word to end there or be followed by a character that cannot continue a name:
// "menu" matches "menu:hover" and "menu.x" but not "menubar".
bool startsWithWord(const std::string& text, const char* word) {
  std::string w = word;
  if (text.compare(0, w.size(), w) != 0) return false;
  if (text.size() == w.size()) return true;
  char next = text[w.size()];
  return !(std::isalnum(static_cast<unsigned char>(next)) || next == '-' || next == '_');
}

// Leading and trailing whitespace is kept around the rewritten core. With window
// "window.qv-window", "button" becomes "window.qv-window button" and "window:backdrop" becomes
// "window.qv-window:backdrop"; an all-whitespace part is returned as is.
std::string scopeOne(const std::string& selector, const std::string& window) {
  size_t begin = selector.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return selector;
  size_t end = selector.find_last_not_of(" \t\r\n") + 1;
  const std::string lead = selector.substr(0, begin), core = selector.substr(begin, end - begin),
                    trail = selector.substr(end);
  std::string scoped;
  if (startsWithWord(core, "tooltip") || startsWithWord(core, "menu") || startsWithWord(core, ".menu"))
    scoped = core;
  else if (core == "*")
    scoped = window + ", " + window + " *";
  else if (startsWithWord(core, "window"))
    scoped = window + core.substr(6);
  else
    scoped = window + " " + core;
  return lead + scoped + trail;
}

// Splits a selector list at its top-level commas.
std::vector<std::string> selectors(const std::string& list) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t from = 0;
  // Counting parentheses keeps the commas of ":not(a, b)" inside one selector.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '(') ++depth;
    else if (list[i] == ')') --depth;
    else if (list[i] == ',' && depth == 0) {
      parts.push_back(list.substr(from, i - from));
      from = i + 1;
    }
  }
  parts.push_back(list.substr(from));
  return parts;
}

}  // namespace

void markThemedWindow(GtkWindow* window) {
  if (window) gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), kThemedWindowClass);
}

std::string scopeCss(const std::string& css, const std::string& windowClass) {
  const std::string window = "window." + windowClass;
  std::string out;
  out.reserve(css.size() + css.size() / 4);
  std::string pending;  // a selector list or an at-rule, read so far
  int depth = 0;
  for (size_t i = 0; i < css.size(); ++i) {
    char c = css[i];
    // A comment is copied whole, so braces or semicolons in it change nothing; an unclosed one
    // runs to the end. Outside blocks it joins pending, so the loop below can move it out.
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      size_t close = css.find("*/", i + 2);
      size_t stop = close == std::string::npos ? css.size() : close + 2;
      (depth == 0 ? pending : out) += css.substr(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (depth > 0) {
      if (c == '{') ++depth;
      else if (c == '}') --depth;
      out += c;
      continue;
    }
    // An at-rule ended by ';', such as @import, is flushed unchanged.
    if (c == ';' && pending.find_first_not_of(" \t\r\n") != std::string::npos &&
        pending[pending.find_first_not_of(" \t\r\n")] == '@') {
      out += pending + c;
      pending.clear();
      continue;
    }
    if (c != '{') {
      pending += c;
      continue;
    }
    size_t first = pending.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && pending[first] == '@') {
      out += pending;
    } else {
      // Comments inside a selector list go out before it, unchanged.
      std::string list;
      for (size_t p = 0; p < pending.size(); ++p) {
        if (pending.compare(p, 2, "/*") == 0) {
          size_t close = pending.find("*/", p + 2);
          size_t stop = close == std::string::npos ? pending.size() : close + 2;
          out += pending.substr(p, stop - p);
          p = stop - 1;
        } else {
          list += pending[p];
        }
      }
      std::vector<std::string> parts = selectors(list);
      for (size_t k = 0; k < parts.size(); ++k) out += (k ? "," : "") + scopeOne(parts[k], window);
    }
    pending.clear();
    out += c;
    // The brace just written opens a block; inner braces are counted above until it closes.
    depth = 1;
  }
  // Text after the last block with no brace of its own goes out unchanged.
  out += pending;
  return out;
}

}  // namespace quorvel
