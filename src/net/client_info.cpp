// client_info.cpp -- the client information text, the server's commands and the password proof.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "net/net.h"
#include "platform/platform.h"

namespace net {

std::string client_info_text(const RiderInfo& r) {
  std::string text = r.model + "|" + r.body_skin + "|" + r.bike_skin + "|" + r.wheel_skin + "|" +
                     r.helmet_skin + "\n" + r.number + "\n" + r.name;
  if (text.size() <= static_cast<std::size_t>(kClientInfoMax)) return text;
  text = r.model + "\n" + r.number + "\n" + r.name;
  return text.substr(0, kClientInfoMax);
}

RiderInfo parse_client_info(const std::string& text) {
  RiderInfo r;
  std::string lines[3];
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find('\n', at) : std::string::npos;
    lines[i] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) {
      at = text.size();
      if (i < 2) break;
    } else {
      at = end + 1;
    }
  }
  std::string* fields[5] = {&r.model, &r.body_skin, &r.bike_skin, &r.wheel_skin, &r.helmet_skin};
  std::size_t from = 0;
  for (int i = 0; i < 5 && from <= lines[0].size(); ++i) {
    const std::size_t bar = lines[0].find('|', from);
    *fields[i] = lines[0].substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  r.number = lines[1].substr(0, 3);
  r.name = lines[2];
  return r;
}

namespace {

// The command word at the start of `text`, followed by white space or the end.
bool word(const std::string& text, const char* name, std::size_t* after) {
  const std::size_t n = std::strlen(name);
  if (text.compare(0, n, name) != 0) return false;
  if (text.size() > n && !std::isspace(static_cast<unsigned char>(text[n]))) return false;
  *after = n;
  return true;
}

}  // namespace

Command parse_command(const std::string& text) {
  Command c;
  std::size_t at = 0;
  if (word(text, "no_arcade", &at)) {
    c.kind = Command::kNoArcade;
  } else if (word(text, "off_course_bias", &at) || word(text, "off_course_scale", &at)) {
    c.kind = text.compare(0, 15, "off_course_bias") == 0 ? Command::kOffCourseBias
                                                         : Command::kOffCourseScale;
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    c.value = std::strtod(begin, &end);
    if (end == begin) c.kind = Command::kUnknown;
  } else if (word(text, "knockout", &at)) {
    c.kind = Command::kKnockout;
    const char* p = text.c_str() + at;
    int last = 0;
    for (int i = 0; i < kKnockoutEntries; ++i) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end != p) {
        last = static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        p = end;
      }
      c.knockout[i] = last;
    }
  } else if (word(text, "sendready", &at)) {
    c.kind = Command::kSendReady;
  } else if (word(text, "senddenied", &at)) {
    c.kind = Command::kSendDenied;
  }
  return c;
}

std::uint32_t password_proof(const std::string& password, std::uint32_t session_id) {
  platform::Sha1 s;
  platform::sha1_begin(s);
  platform::sha1_add(s, password.data(), password.size());
  const unsigned char id[4] = {
      static_cast<unsigned char>(session_id), static_cast<unsigned char>(session_id >> 8),
      static_cast<unsigned char>(session_id >> 16), static_cast<unsigned char>(session_id >> 24)};
  platform::sha1_add(s, id, 4);
  unsigned char digest[20];
  platform::sha1_finish(s, digest);
  // Bytes 9..12 hold digest bytes 3, 2, 1, 0: read little-endian, that is digest 0..3 big-endian.
  return (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
         (std::uint32_t{digest[2]} << 8) | digest[3];
}

}  // namespace net
