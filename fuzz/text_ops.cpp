// Differential check of the text operations against plain character-by-character walks that
// follow the rules literally: every result must be the same, for any bytes.
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "text/text.h"

namespace {

using vantorel::Text;

// A byte of 0x80 or above opens a two-byte character. Every walk below steps over it and its next
// byte together, so a trail byte is never matched, folded or tested as a blank on its own.
bool IsLead(unsigned char c) { return c >= 0x80; }
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool MatchesAt(const std::string& s, std::size_t k, const std::string& t, bool fold) {
  if (k + t.size() > s.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto a = static_cast<unsigned char>(s[k + i]);
    const auto b = static_cast<unsigned char>(t[i]);
    if (fold ? Fold(a) != Fold(b) : a != b) return false;
  }
  return true;
}

// Returns a 1-based position or -1, and a start below 1 means the first byte. A reverse search
// (last) ignores start, scans from the front and keeps its final match: s "aAa", t "a" with
// folding gives 3.
int NaiveFind(const std::string& s, const std::string& t, int start, bool fold, bool last) {
  std::size_t k = last || start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (k >= s.size()) return -1;
  if (t.empty()) return 1;
  int found = -1;
  while (s.size() - k >= t.size()) {
    if (MatchesAt(s, k, t, fold)) {
      if (!last) return static_cast<int>(k) + 1;
      found = static_cast<int>(k) + 1;
    }
    // A lead byte in the last position ends the walk, because stepping two would put k past
    // s.size() and wrap the unsigned difference in the loop test.
    if (IsLead(s[k]) && k + 1 == s.size()) break;
    k += IsLead(s[k]) ? 2 : 1;
  }
  return found;
}

// Copies the text before start, then replaces matches left to right, skipping the whole target
// after each. A count of -1 never equals done, so every match is replaced, and a count of 0
// returns s unchanged.
std::string NaiveReplace(const std::string& s, const std::string& t, const std::string& r,
                         int start, int count, bool caseSensitive) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (s.empty() || t.empty() || from >= s.size() || count == 0) return s;
  std::string out = s.substr(0, from);
  std::size_t k = from;
  int done = 0;
  while (s.size() - k >= t.size()) {
    if (MatchesAt(s, k, t, !caseSensitive)) {
      out += r;
      k += t.size();
      if (++done == count) break;
    } else if (IsLead(s[k])) {
      if (k + 1 == s.size()) return out;  // a dangling lead byte is dropped, and the loop ends
      out += s.substr(k, 2);
      k += 2;
    } else {
      out += s[k++];
    }
  }
  return out + s.substr(k);
}

// A blank is a space or the byte pair A1 A1; carriage returns and line feeds are not blanks.
bool BlankAt(const std::string& s, std::size_t k) {
  return s[k] == ' ' || (k + 1 < s.size() && s[k] == '\xA1' && s[k + 1] == '\xA1');
}

std::string NaiveTrim(const std::string& s) {
  std::size_t k = 0;
  while (k < s.size() && BlankAt(s, k))
    k += s[k] == ' ' ? 1 : 2;
  const std::size_t begin = k;
  std::size_t runStart = std::string::npos;
  while (k < s.size()) {
    // A dangling lead byte cuts the result just before it and keeps any blanks in front of it: "a
    // \xA1" gives "a ".
    if (IsLead(s[k]) && k + 1 == s.size()) return s.substr(begin, k - begin);
    if (BlankAt(s, k)) {
      if (runStart == std::string::npos) runStart = k;
    } else {
      runStart = std::string::npos;
    }
    k += IsLead(s[k]) ? 2 : 1;
  }
  return s.substr(begin, (runStart == std::string::npos ? s.size() : runStart) - begin);
}

std::string NaiveRemoveSpaces(const std::string& s) {
  std::string out;
  for (std::size_t k = 0; k < s.size();) {
    if (IsLead(s[k]) && k + 1 == s.size()) break;
    const std::size_t w = IsLead(s[k]) ? 2 : 1;
    if (!BlankAt(s, k)) out += s.substr(k, w);
    k += w;
  }
  return out;
}

// Folds only bytes at character starts, so a trail byte such as 0x41 after a lead keeps its case.
std::string NaiveLower(std::string s) {
  for (std::size_t k = 0; k < s.size(); k += IsLead(s[k]) ? 2 : 1) {
    s[k] = static_cast<char>(Fold(static_cast<unsigned char>(s[k])));
  }
  return s;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int start = in.ConsumeIntegralInRange<int>(-2, 70);
  const int count = in.ConsumeIntegralInRange<int>(-1, 3);
  const bool flag = in.ConsumeBool();
  // Texts hold no zero byte; bytes are drawn from a small alphabet so that matches happen.
  const auto draw = [&in](std::size_t max) {
    std::string s = in.ConsumeRandomLengthString(max);
    for (char& c : s) {
      // sizeof kAlphabet - 1 leaves out the terminating zero, so every drawn byte is one of the
      // twelve listed.
      static constexpr char kAlphabet[] = "aA b\r\n\xA1\xB0\xC4\xB5\x41\xFF";
      c = kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)];
    }
    return s;
  };
  const std::string target = draw(4);
  const std::string replacement = draw(3);
  const std::string text = draw(200);
  const Text t(text), g(target), r(replacement);

  Check(vantorel::FindText(t, g, start, flag) == NaiveFind(text, target, start, flag, false));
  Check(vantorel::FindTextReverse(t, g, flag) == NaiveFind(text, target, 0, flag, true));
  // The same flag means folding for the searches but case sensitivity for ReplaceSubtext, whose
  // naive walk therefore folds on !caseSensitive.
  Check(vantorel::ReplaceSubtext(t, g, r, start, count, flag).str() ==
        NaiveReplace(text, target, replacement, start, count, flag));
  Check(vantorel::TrimBoth(t).str() == NaiveTrim(text));
  Check(vantorel::RemoveAllSpaces(t).str() == NaiveRemoveSpaces(text));
  Check(vantorel::ToLower(t).str() == NaiveLower(text));
  // Only lengths are checked here: count + 2 asks TextMid for 1 to 5 bytes, and count * 5 passes
  // ReplaceTextAt a length from -5 to 15.
  Check(vantorel::TextMid(t, start, count + 2).size() <= text.size());
  Check(vantorel::ReplaceTextAt(t, start, count * 5, r).size() <= text.size() + replacement.size());
  (void)vantorel::ToNumber(t);
  (void)vantorel::CompareText(t, g, flag);
  return 0;
}
