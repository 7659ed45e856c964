/*
 * Turns raw HTML into the few texts and the image address of a preview, without building a
 * document tree. readPreview walks from one '<' to the next, lets tagEnd find where each tag
 * stops, and collects meta values through readAttributes and decodeEntities. After the walk it
 * picks the preferred key for each field and passes texts through cleanText and the image through
 * resolveUrl. toValidUtf8 is meant to run before readPreview, because cleanText tells characters
 * apart by their UTF-8 lead bytes. resolveUrl also serves redirects during a fetch.
 */
#include "links/open_graph.h"

#include <cctype>
#include <map>

#include "links/url.h"

namespace vesmoro::links {
namespace {

constexpr std::size_t kTitleMax = 300;
constexpr std::size_t kDescriptionMax = 500;
constexpr std::size_t kSiteNameMax = 100;
constexpr std::size_t kUrlMax = 2048;

// tolower is undefined for negative values, which a plain char above 0x7F can be, hence the cast.
// One byte in gives one byte out, so lowered text keeps its length.
char lowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lowerChar(c);
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void appendUtf8(std::string& out, unsigned long cp) {
  // NUL, surrogates and values past the Unicode range become the replacement character, so a
  // reference such as &#0; or &#xD800; cannot put invalid text into the output.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For 0x20AC, the euro sign, the three bytes come out as E2, 82 and AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Blanks collapsed to one space, control characters dropped, cut at a
// character boundary to at most `max` code points with "…" when longer.
std::optional<std::string> cleanText(std::string_view raw, std::size_t max) {
  std::string out;
  // A blank run is only remembered, and written when another character follows. Leading and
  // trailing blanks therefore vanish: "  a \n b " becomes "a b".
  bool space = false;
  std::size_t points = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (isSpace(static_cast<char>(c))) {
      space = !out.empty();
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;
    // Continuation bytes skip this block, so they are neither counted nor parted from their lead
    // byte: "é" is two bytes but one point. The "…" needs a further character to appear; trailing
    // blanks do not trigger it.
    if ((c & 0xC0) != 0x80) {  // a new code point starts
      if (points == max) {
        out += "…";
        break;
      }
      if (space) {
        out.push_back(' ');
        space = false;
      }
      ++points;
    }
    out.push_back(static_cast<char>(c));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The attributes of one tag, names lower-cased, values decoded.
std::map<std::string, std::string> readAttributes(std::string_view tag) {
  std::map<std::string, std::string> attrs;
  std::size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/')) ++i;
    std::size_t nameStart = i;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    std::string name = lower(tag.substr(nameStart, i - nameStart));
    while (i < tag.size() && isSpace(tag[i])) ++i;
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && isSpace(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char quote = tag[i++];
        std::size_t end = tag.find(quote, i);
        // A value whose quote is not closed takes the rest of the tag, and i then lands past the
        // end, which stops the loop.
        if (end == std::string_view::npos) end = tag.size();
        value = decodeEntities(tag.substr(i, end - i));
        i = end + 1;
      } else {
        // An unquoted value runs to the next blank and may hold '/', so content=/img/a.png stays
        // whole although a '/' ends a name.
        std::size_t start = i;
        while (i < tag.size() && !isSpace(tag[i])) ++i;
        value = decodeEntities(tag.substr(start, i - start));
      }
    }
    // The first of two equal names wins. An attribute without '=' is stored with an empty value,
    // so count still finds it.
    if (!name.empty() && !attrs.count(name)) attrs[name] = value;
    if (name.empty() && i == nameStart) ++i;
  }
  return attrs;
}

// "name:" before any '/', '?' or '#' makes a reference absolute (javascript:,
// data:, mailto: ... as much as http:).
bool hasScheme(const std::string& ref) {
  auto colon = ref.find(':');
  // "img/a:b.png" is relative because its '/' comes before the colon, while "data:x" is absolute.
  // When none of the three characters occurs, npos is never below colon.
  if (colon == std::string::npos || colon == 0 || ref.find_first_of("/?#") < colon) return false;
  if (!std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(ref[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The '>' that ends the tag starting at `start`; quoted attribute values may
// hold '>' themselves (pages do put raw markup there).
std::size_t tagEnd(const std::string& html, std::size_t start) {
  // Holds the quote that opened the current value, or 0 outside one. Only the same quote closes
  // it, so in content="it's > that" neither the apostrophe nor the inner '>' counts.
  char quote = 0;
  for (std::size_t i = start + 1; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // Only a quote right after '=' (and blanks) opens a value.
      std::size_t k = i;
      while (k > start && isSpace(html[k - 1])) --k;
      if (k > start && html[k - 1] == '=') quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  // Reached when the tag, or a quoted value in it, is never closed; readPreview then stops and
  // works with what it has gathered.
  return std::string::npos;
}

// Built once, on first use. Names are matched with their case, and a name not listed stays in the
// text as written.
const std::map<std::string, unsigned long>& namedEntities() {
  static const std::map<std::string, unsigned long> m{
      {"amp", '&'},     {"lt", '<'},      {"gt", '>'},      {"quot", '"'},    {"apos", '\''},
      {"nbsp", 0xA0},   {"copy", 0xA9},   {"reg", 0xAE},    {"trade", 0x2122}, {"hellip", 0x2026},
      {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
      {"rdquo", 0x201D}, {"laquo", 0xAB},  {"raquo", 0xBB},  {"middot", 0xB7}, {"bull", 0x2022},
      {"euro", 0x20AC}, {"pound", 0xA3},  {"yen", 0xA5},    {"cent", 0xA2},   {"deg", 0xB0},
      {"times", 0xD7},  {"eacute", 0xE9}, {"uuml", 0xFC},   {"ouml", 0xF6},   {"ccedil", 0xE7}};
  return m;
}

}  // namespace

std::string decodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    std::size_t semi = text.find(';', i + 1);
    // A semicolon far off belongs to ordinary text, not to a reference, so the '&' is kept
    // literally. The longest valid number, &#x10FFFF;, has a distance of 9 and fits.
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    std::string_view ref = text.substr(i + 1, semi - i - 1);
    unsigned long cp = 0;
    bool ok = false;
    if (ref.size() > 1 && ref[0] == '#') {
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string digits(ref.substr(hex ? 2 : 1));
      char* end = nullptr;
      if (!digits.empty()) {
        cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // The number counts only if it was read to its end: &#x3C; gives 0x3C, '<', while &#39x;
        // is left as it stands.
        ok = end && *end == '\0';
      }
    } else {
      auto it = namedEntities().find(std::string(ref));
      if (it != namedEntities().end()) {
        cp = it->second;
        ok = true;
      }
    }
    if (!ok) {
      out.push_back('&');
      continue;
    }
    appendUtf8(out, cp);
    // Jumps to the semicolon, and the loop steps past it. Decoded output is not read again, so
    // "&amp;lt;" becomes "&lt;" and not "<".
    i = semi;
  }
  return out;
}

std::string toValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence. 0 marks a byte that cannot start one, such
    // as a stray continuation byte.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid && len > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
      unsigned long cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      // Smallest code point that needs each length, indexed by len. C0 AF decodes to 0x2F, which
      // is below 0x80, so this overlong slash is rejected.
      static const unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (valid) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      // Only this one byte is converted and the next is examined afresh. In Latin-1 "café au", E9
      // lacks its continuation bytes and becomes C3 A9, while the blank after it survives.
      appendUtf8(out, c);
      ++i;
    }
  }
  return out;
}

std::optional<std::string> resolveUrl(const std::string& base, const std::string& ref) {
  auto r = cleanText(ref, kUrlMax);
  if (!r) return std::nullopt;
  std::string target = *r;
  if (target.rfind("//", 0) == 0) {
    auto b = parseUrl(base);
    if (!b) return std::nullopt;
    // A reference starting with "//" names its own host and borrows only the scheme of the base.
    target = b->scheme + ":" + target;
  } else if (!hasScheme(target)) {
    auto b = parseUrl(base);
    if (!b) return std::nullopt;
    std::string origin = b->scheme + "://" + b->hostPort();
    // cleanText never returns an empty string, so reading the first character is valid.
    if (target[0] == '/') {
      target = origin + target;
    } else {
      // The query is cut before looking for the last '/', since it may hold slashes too. With base
      // target "/news/a?p=x/y" and reference "b.png", the path "/news/a" leads to "/news/b.png".
      auto path = b->target.substr(0, b->target.find_first_of("?#"));
      target = origin + path.substr(0, path.rfind('/') + 1) + target;
    }
  }
  // References with a scheme of their own skip both branches above, so this is where javascript:
  // or data: is turned away.
  auto parsed = parseUrl(target);
  if (!parsed) return std::nullopt;
  return target;
}

PagePreview readPreview(std::string_view html, const std::string& pageUrl) {
  std::map<std::string, std::string> meta;  // first value of each property/name, lower-cased key
  std::optional<std::string> titleTag;
  // Tags are searched in this copy but values are cut from html, where their case is intact. That
  // works because both have the same length, so a position in one fits the other.
  const std::string lowered = lower(html);
  std::size_t i = 0;
  while ((i = lowered.find('<', i)) != std::string::npos) {
    if (lowered.compare(i, 4, "<!--") == 0) {
      auto end = lowered.find("-->", i + 4);
      // Tags inside a comment do not count, and an unclosed comment hides the rest of the page.
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    auto close = tagEnd(lowered, i);
    if (close == std::string::npos) break;
    // Eight bytes are enough for the longest name tested below plus the character after it, which
    // keeps <metadata> from passing as meta.
    std::string_view name(lowered.data() + i + 1, std::min<std::size_t>(close - i - 1, 8));
    if (name.rfind("meta", 0) == 0 && (name.size() == 4 || isSpace(name[4]) || name[4] == '/')) {
      auto attrs = readAttributes(html.substr(i + 5, close - i - 5));
      // When neither attribute exists, the lookup of "name" yields an empty string, and the tag is
      // skipped below.
      std::string key = attrs.count("property") ? attrs["property"] : attrs["name"];
      key = lower(key);
      // The first tag with a given key wins, even if its content is empty.
      if (!key.empty() && attrs.count("content") && !meta.count(key)) meta[key] = attrs["content"];
    } else if (name.rfind("title", 0) == 0 && (name.size() == 5 || name[5] == '>' || isSpace(name[5])) && !titleTag) {
      auto end = lowered.find("</title", close);
      if (end != std::string::npos) titleTag = decodeEntities(html.substr(close + 1, end - close - 1));
    } else if (name.rfind("script", 0) == 0 || name.rfind("style", 0) == 0) {
      // Their contents are code, not tags: skip to the closing tag.
      auto end = lowered.find(name.rfind("script", 0) == 0 ? "</script" : "</style", close);
      if (end == std::string::npos) break;
      close = end;
    } else if (name.rfind("body", 0) == 0 && !meta.empty()) {
      // A page that had no meta tags before its body is scanned further, so tags placed late are
      // still found.
      break;  // the head is over and it had tags
    }
    i = close + 1;
  }
  auto first = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
    // Empty values are passed over: with og:title "" and twitter:title "News", the title is
    // "News".
    for (auto k : keys)
      if (auto it = meta.find(k); it != meta.end() && !it->second.empty()) return it->second;
    return std::nullopt;
  };
  PagePreview p;
  auto title = first({"og:title", "twitter:title"});
  if (!title) title = titleTag;
  if (title) p.title = cleanText(*title, kTitleMax);
  if (auto d = first({"og:description", "twitter:description", "description"})) p.description = cleanText(*d, kDescriptionMax);
  if (auto s = first({"og:site_name", "application-name"})) p.siteName = cleanText(*s, kSiteNameMax);
  // Only the first non-empty candidate is resolved. If it is not an http(s) address, imageUrl
  // stays unset and later keys are not tried.
  if (auto img = first({"og:image:secure_url", "og:image", "og:image:url", "twitter:image", "twitter:image:src"}))
    p.imageUrl = resolveUrl(pageUrl, *img);
  return p;
}

}  // namespace vesmoro::links
