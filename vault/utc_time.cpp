#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "vault/document.h"

namespace qiro {
namespace {

bool digitsAt(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t k = pos; k < pos + count; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

int numberAt(std::string_view s, std::size_t pos, std::size_t count) {
  int n = 0;
  for (std::size_t k = pos; k < pos + count; ++k) n = n * 10 + (s[k] - '0');
  return n;
}

}  // namespace

bool isUtcDateTime(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.f+]Z
  if (s.size() < 20) return false;
  if (!digitsAt(s, 0, 4) || s[4] != '-' || !digitsAt(s, 5, 2) || s[7] != '-' ||
      !digitsAt(s, 8, 2) || s[10] != 'T' || !digitsAt(s, 11, 2) || s[13] != ':' ||
      !digitsAt(s, 14, 2) || s[16] != ':' || !digitsAt(s, 17, 2)) {
    return false;
  }
  std::size_t pos = 19;
  if (s[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return false;
  }
  if (pos + 1 != s.size() || s[pos] != 'Z') return false;

  const int year = numberAt(s, 0, 4);
  const int month = numberAt(s, 5, 2);
  const int day = numberAt(s, 8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthDays = kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  if (day > monthDays) return false;
  return numberAt(s, 11, 2) <= 23 && numberAt(s, 14, 2) <= 59 && numberAt(s, 17, 2) <= 59;
}

std::string formatUtcMillis(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return buf;
}

}  // namespace qiro
