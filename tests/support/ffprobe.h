/*
 * Runs shell commands and ffprobe for tests. ShellQuote makes any argument a single shell word.
 * RunCommand runs a command through popen and collects its standard output. FFprobe joins the two
 * and splits ffprobe's flat output into keys and values.
 */
#pragma once
// Runs ffprobe on a file and returns its flat key=value output as a map
// ("format.duration" -> "2.000000", "streams.stream.0.codec_name" -> "h264").
#include <cstdio>
#include <map>
#include <memory>
#include <string>

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each quote closes the quoting, adds an escaped quote, and reopens it; for example it's becomes
  // 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  // The pointer is released before pclose so the deleter does not close the pipe a second time. A
  // status of -1 means the command did not exit normally.
  int st = pclose(pipe.release());
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline std::map<std::string, std::string> FFprobe(const std::string& file) {
  std::map<std::string, std::string> values;
  std::string out = RunCommand("ffprobe -v error -show_format -show_streams -of flat " + ShellQuote(file));
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    size_t eq = line.find('=');
    // Lines without "=" are skipped, and a repeated key keeps its last value.
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Drops the first and the last character, which removes the quotes around a quoted value:
    // "h264" in quotes becomes h264.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}
