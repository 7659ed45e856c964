/*
 * Reads session descriptions and rewrites the msid lines in them. Both public functions cut the
 * text with lines() and treat each m= line as the start of a new section. sections() gathers a
 * summary per section, while relabelStreams() copies the text through and swaps in a new msid
 * where the section's mid has a label.
 */
#include "core/sdp.h"

#include <sstream>

namespace vesmoro::media::sdp {

namespace {
// Takes CRLF and bare LF alike; a newline at the very end adds no empty entry.
std::vector<std::string> lines(const std::string& sdp) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < sdp.size()) {
    auto end = sdp.find('\n', start);
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Splits "m=audio 9 UDP/TLS/RTP/SAVPF 111" into kind and whether the port is 0.
void readMediaLine(const std::string& line, MediaSection& m) {
  std::istringstream in(line.substr(2));
  std::string port;
  in >> m.kind >> port;
  m.active = port != "0";
}

// Looks ahead from an m= line, because a=mid comes after it and relabelStreams() needs the label
// before it copies the section. The test i == from keeps the scan from stopping on its own first
// line.
std::string mediaMid(const std::vector<std::string>& ls, std::size_t from) {
  for (std::size_t i = from; i < ls.size() && (i == from || !startsWith(ls[i], "m=")); ++i)
    if (startsWith(ls[i], "a=mid:")) return ls[i].substr(6);
  return {};
}
}  // namespace

std::vector<MediaSection> sections(const std::string& sdp) {
  std::vector<MediaSection> out;
  for (const auto& line : lines(sdp)) {
    if (startsWith(line, "m=")) {
      out.emplace_back();
      readMediaLine(line, out.back());
      continue;
    }
    if (out.empty()) continue;
    auto& m = out.back();
    if (startsWith(line, "a=mid:")) m.mid = line.substr(6);
    else if (line == "a=inactive" || line == "a=recvonly") m.active = false;
    else if (startsWith(line, "a=msid:")) {
      std::istringstream in(line.substr(7));
      in >> m.streamId >> m.trackId;
    }
  }
  return out;
}

std::string relabelStreams(const std::string& sdp, const std::map<std::string, StreamLabel>& byMid) {
  const auto ls = lines(sdp);
  std::string out;
  // Points into byMid; null means the current section is copied without relabelling.
  const StreamLabel* label = nullptr;
  bool wroteMsid = false;
  // Adds the msid to a labelled section that had none. It has to run before the next m= line is
  // written and once more after the loop, for the last section.
  auto finishSection = [&] {
    if (label && !wroteMsid) out += "a=msid:" + label->participantSid + "|" + label->trackSid + " " + label->trackSid + "\r\n";
  };
  for (std::size_t i = 0; i < ls.size(); ++i) {
    const auto& line = ls[i];
    if (line.empty()) continue;
    if (startsWith(line, "m=")) {
      finishSection();
      auto it = byMid.find(mediaMid(ls, i));
      label = it == byMid.end() ? nullptr : &it->second;
      wroteMsid = false;
    } else if (label && startsWith(line, "a=msid:")) {
      // Labels PA_a and TR_b give "a=msid:PA_a|TR_b TR_b"; later msid lines of the section are
      // dropped.
      if (!wroteMsid) out += "a=msid:" + label->participantSid + "|" + label->trackSid + " " + label->trackSid + "\r\n";
      wroteMsid = true;
      continue;
    } else if (label && startsWith(line, "a=ssrc:") &&
               (line.find(" msid:") != std::string::npos || line.find(" mslabel:") != std::string::npos ||
                line.find(" label:") != std::string::npos)) {
      continue;
    }
    out += line + "\r\n";
  }
  finishSection();
  return out;
}

}  // namespace vesmoro::media::sdp
