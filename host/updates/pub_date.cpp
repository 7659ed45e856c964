/*
 * Checks an RFC 3339 date-time character by character and rewrites it with the offset spelled out
 * to seconds. renderPubDate reads the fixed 19-character date and time, then moves `pos` over the
 * optional fraction and the offset, and insists on ending exactly at the end of the text. The time
 * is never converted to another zone.
 */
#include "pub_date.h"

#include <cstdio>

namespace vesmoro::updates {
namespace {

// Reads exactly n digits. Too short a text gives false rather than a read past its end; on failure
// `out` may hold a partial value.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::string> renderPubDate(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // The size test comes before the direct indexing here and below, which reaches s[16].
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    char sep = s[10];
    if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
    if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // Month is tested before daysInMonth uses it as an index. Second 60 passes as a leap second.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;

    size_t pos = 19;
    std::string fraction;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') fraction += s[pos++];
        if (fraction.empty()) return std::nullopt;
    }
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    // Trailing zeros are gone by now: "120" became "12" and "000" became "0". A missing fraction
    // prints as "0" too.
    if (fraction.empty()) fraction = "0";

    char sign = '+';
    int oh = 0, om = 0;
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        sign = s[pos];
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        pos += 6;
        if (oh == 0 && om == 0) sign = '+';  // "-00:00" means UTC with unknown local offset
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", y, mo, d, h, mi, sec,
                  fraction.c_str(), sign, oh, om);
    return std::string(buf);
}

}  // namespace vesmoro::updates
