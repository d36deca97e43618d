#include "common/settings.h"

#include "common/program_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/ascii.h"
#include "common/net/url.h"
#include "common/regular_file.h"

namespace zlv {
namespace {

// One line of the file with its own line end ("\r\n", "\n", or "" for a last line without
// one), so that a write can hand every untouched line back byte for byte.
struct Line {
  std::string text;
  std::string eol;
};

// The UTF-8 byte-order mark an editor may put first (Windows Notepad does): not part of the
// first line, and kept when the file is written again.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool StartsWithBom(const std::string& bytes) { return bytes.compare(0, 3, kUtf8Bom) == 0; }

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  size_t start = StartsWithBom(bytes) ? kUtf8Bom.size() : 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) {
      lines.push_back({bytes.substr(start), ""});
      break;
    }
    size_t end = (lf > start && bytes[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({bytes.substr(start, end - start), bytes.substr(end, lf + 1 - end)});
    start = lf + 1;
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view s) { return ascii::Trim(s, ascii::IsSpaceOrTab); }

// Section and key names compare as the Windows profile functions do: ASCII case ignored.
using ascii::EqualsNoCase;

bool IsSectionHeader(std::string_view line, std::string_view* name = nullptr) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  if (name) *name = TrimBlanks(line.substr(1, close - 1));
  return true;
}

bool IsEntryFor(std::string_view line, std::string_view key, std::string_view* value = nullptr) {
  std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos || !EqualsNoCase(TrimBlanks(line.substr(0, eq)), key)) {
    return false;
  }
  if (value) *value = TrimBlanks(line.substr(eq + 1));
  return true;
}

std::string SettingsFileText(const std::filesystem::path& file) {
  return "設定ファイル " + file.string();
}

void SetProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

std::string TooLargeToWrite(const std::filesystem::path& file) {
  return SettingsFileText(file) + " は書き込むと上限（" +
         std::to_string(kMaxSettingsFileBytes / (1024 * 1024)) +
         " MiB）を超えるため、書き込みません。不要な行を消してください。";
}

std::optional<std::string> FindValue(const std::string& bytes, const std::string& section,
                                     const std::string& key) {
  bool inSection = false;
  for (const Line& line : SplitLines(bytes)) {
    std::string_view name;
    if (IsSectionHeader(line.text, &name)) {
      inSection = EqualsNoCase(name, section);
      continue;
    }
    std::string_view value;
    if (!inSection || !IsEntryFor(line.text, key, &value)) continue;
    // A value in matching quotes loses them, as GetPrivateProfileString does.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

// Replaces the key's first entry in the section, or adds it after the section's last
// non-blank line, or appends the section; every other line stays as it was.
void SetValue(std::vector<Line>& lines, const std::string& eol, const std::string& section,
              const std::string& key, const std::string& value) {
  const std::string entry = key + "=" + value;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    std::string_view name;
    if (IsSectionHeader(lines[i].text, &name) && EqualsNoCase(name, section)) break;
  }
  if (i == lines.size()) {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    lines.push_back({"[" + section + "]", eol});
    lines.push_back({entry, eol});
    return;
  }
  size_t lastContent = i;
  for (size_t j = i + 1; j < lines.size() && !IsSectionHeader(lines[j].text); ++j) {
    if (IsEntryFor(lines[j].text, key)) {
      lines[j].text = entry;
      return;
    }
    if (!TrimBlanks(lines[j].text).empty()) lastContent = j;
  }
  if (lines[lastContent].eol.empty()) lines[lastContent].eol = eol;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1, {entry, eol});
}

// Where a write to file lands: file itself, or, when file is a link (a settings file shared
// with another folder), the file it leads to, so that every name for it sees the new values.
// mode is the mode of an existing target, kept by the write; 0 for a new file. Returns why the
// file is not to be written, else empty.
std::string WriteTarget(const std::filesystem::path& file, std::filesystem::path& target,
                        mode_t& mode) {
  target = file;
  mode = 0;
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return SettingsFileText(file) + " を調べられません（" + std::strerror(errno) + "）。";
  }
  std::string shown = SettingsFileText(file);
  if (S_ISLNK(status.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
      return shown + " はリンクですが、リンク先をたどれません（" + std::strerror(errno) +
             "）。リンク先を用意するか、リンクを消してください。";
    }
    target = resolved.get();
    shown += "（リンク先 " + target.string() + "）";
    if (::stat(target.c_str(), &status) != 0) {
      return shown + " を調べられません（" + std::strerror(errno) + "）。";
    }
  }
  if (!S_ISREG(status.st_mode)) {
    return shown + " は通常のファイルではありません（" + FileKindName(status.st_mode) +
           "）。このファイルを消すか、通常のファイルに置き換えてください。";
  }
  // The file is replaced, not written in place, so its own permission would never be asked:
  // a file the user made read-only stays as it is, whoever runs the program.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return shown + " は読み取り専用のため、書き込みません。設定を変えるには、書き込みを許可して" +
           "ください（例: chmod u+w " + target.string() + "）。";
  }
  mode = status.st_mode & 07777;
  return {};
}

// Writes beside the target and renames over it, so that a failed write never leaves half a
// file; the target keeps its mode.
std::string ReplaceFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path target;
  mode_t mode = 0;
  if (std::string problem = WriteTarget(file, target, mode); !problem.empty()) return problem;
  std::filesystem::path temp = target;
  temp += ".new";
  // Left by a write that was cut short; made anew, never written through a name planted there.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode != 0 ? mode : 0666);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // The umask would take bits away from the target's own mode.
    if (mode != 0 && ::fchmod(fd, mode) != 0) error = errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 ? errno : ENOSPC;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
  }
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) return {};
  if (fd >= 0) ::unlink(temp.c_str());
  return SettingsFileText(target) + " に書き込めません（" + std::strerror(error) +
         "）。空き容量と、フォルダー " + target.parent_path().string() +
         " への書き込みの権限を確認してください。";
}

// A root is "https://" and a host, optionally a port and a path: text that paths and
// queries are appended to. libcurl's URL parser decides what a host and a port are, as it
// does for every request; the text checks first refuse what the parser forgives but text
// glued to a path must not carry: a blank or a byte outside ASCII, a "?", "#", "@" or "\"
// even with nothing after it, a colon without a port, other than two slashes after "https:".
bool IsHttpsRoot(std::string_view root) {
  constexpr std::string_view kScheme = "https://";
  if (root.size() <= kScheme.size() || !EqualsNoCase(root.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  for (unsigned char c : root) {
    if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  }
  std::string_view authority = root.substr(kScheme.size());
  authority = authority.substr(0, authority.find('/'));
  if (authority.empty() || authority.back() == ':') return false;

  const std::optional<Url> url = Url::Parse(root);
  // The parser takes port 0; no server listens there.
  return url && url->Scheme() == "https" && !url->HasUser() && !url->HasPassword() &&
         !url->HasQuery() && !url->HasFragment() && url->Port() != "0";
}

void AddError(std::string& errors, const std::string& message) {
  if (!errors.empty()) errors += "\n";
  errors += message;
}

// A [Network] value, or none (the default) when it is longer than the bound, which is then
// named among the errors.
std::optional<std::string> FindBoundedValue(const std::string& bytes,
                                            const std::filesystem::path& file,
                                            const std::string& key, std::string& errors) {
  std::optional<std::string> value = FindValue(bytes, "Network", key);
  if (!value) return value;
  if (std::string problem = SettingLengthProblem(file, "Network", key, *value); !problem.empty()) {
    AddError(errors, problem);
    return std::nullopt;
  }
  return value;
}

std::string ReadRoot(const std::string& bytes, const std::filesystem::path& file,
                     const std::string& key, std::string& errors) {
  std::string value = FindBoundedValue(bytes, file, key, errors).value_or("");
  if (IsAcceptableRoot(value)) {
    if (!value.empty() && value.back() == '/') value.pop_back();
    return value;
  }
  AddError(errors,
           SettingText(file, "Network", key) + " は https の URL でなければなりません: " + value);
  return {};
}

int ReadWholeNumber(const std::string& bytes, const std::filesystem::path& file,
                    const std::string& key, int fallback, std::string& errors) {
  std::optional<std::string> text = FindBoundedValue(bytes, file, key, errors);
  if (!text || text->empty()) return fallback;
  const WholeNumberRange range = *NetworkNumberRange(key);
  if (const std::string problem = WholeNumberProblem(file, range, *text); !problem.empty()) {
    AddError(errors, problem);
    return fallback;
  }
  return std::stoi(*text);
}

// A line break would turn an entry into other lines.
bool BreaksLine(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The file's own line ends; a new file gets the Windows ones.
std::string LineEndOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.eol.empty()) return line.eol;
  }
  return "\r\n";
}

// The lines back into the file (after the byte-order mark it had), unless the result is one the
// next reading would refuse.
bool WriteLines(const std::filesystem::path& file, bool withBom, const std::vector<Line>& lines,
                std::string* problem) {
  std::string out = withBom ? std::string(kUtf8Bom) : std::string();
  for (const Line& line : lines) out.append(line.text).append(line.eol);
  if (out.size() > kMaxSettingsFileBytes) {
    SetProblem(problem, TooLargeToWrite(file));
    return false;
  }
  std::string failure = ReplaceFile(file, out);
  SetProblem(problem, failure);
  return failure.empty();
}

}  // namespace

std::optional<WholeNumberRange> NetworkNumberRange(std::string_view key) {
  for (const NetworkKey& each : kNetworkKeys) {
    if (each.kind == NetworkKeyKind::kNumber && key == each.name)
      return WholeNumberRange{each.name, each.minimum, each.maximum};
  }
  return std::nullopt;
}

std::string WholeNumberProblem(const std::filesystem::path& file, const WholeNumberRange& range,
                               const std::string& text) {
  int number = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  const bool whole = ec == std::errc() && end == text.data() + text.size();
  if (whole && number >= range.minimum && (!range.maximum || number <= *range.maximum)) return {};
  const std::string head =
      SettingText(file, "Network", range.key) + " は " + std::to_string(range.minimum) + " 以上";
  if (!range.maximum) return head + "の整数でなければなりません: " + text;
  return head + " " + std::to_string(*range.maximum) + " 以下の整数でなければなりません: " + text;
}

bool IsAcceptableRoot(std::string_view value) {
  if (!value.empty() && value.back() == '/') value.remove_suffix(1);
  return value.empty() || IsHttpsRoot(value);
}

std::filesystem::path SettingsPath(const std::filesystem::path& programFolder) {
  return ProgramFolder(programFolder).Settings();
}

std::string SettingText(const std::filesystem::path& file, const std::string& section,
                        const std::string& key) {
  return SettingsFileText(file) + " の [" + section + "] " + key;
}

std::string SettingLengthProblem(const std::filesystem::path& file, const std::string& section,
                                 const std::string& key, std::string_view value) {
  if (value.size() <= kMaxSettingValueBytes) return {};
  return SettingText(file, section, key) + " の値が長すぎます（" + std::to_string(value.size()) +
         " バイト、上限 " + std::to_string(kMaxSettingValueBytes) + " バイト）。" +
         std::to_string(kMaxSettingValueBytes) + " バイト以内の値を設定してください。";
}

SettingsFileRead ReadSettingsFile(const std::filesystem::path& file) {
  SettingsFileRead read;
  const RegularFile opened = RegularFile::Open(
      file, kMaxSettingsFileBytes, "設定ファイル",
      {.advice = "このファイルを直すか消してください（消すと既定の設定に戻ります）。"});
  if (!opened.IsOpen()) {
    if (!opened.Missing()) read.refusal = opened.Problem();
    return read;
  }
  std::string bytes;
  read.refusal = opened.ReadAll(bytes, kMaxSettingsFileBytes);
  if (read.refusal.empty()) read.bytes = std::move(bytes);
  return read;
}

std::optional<std::string> FindIniValue(const std::string& bytes, const std::string& section,
                                        const std::string& key) {
  return FindValue(bytes, section, key);
}

std::optional<std::string> ReadIniValue(const std::filesystem::path& file,
                                        const std::string& section, const std::string& key) {
  const SettingsFileRead read = ReadSettingsFile(file);
  if (!read.bytes) return std::nullopt;
  return FindValue(*read.bytes, section, key);
}

bool WriteIniValue(const std::filesystem::path& file, const std::string& section,
                   const std::string& key, const std::string& value, std::string* problem) {
  return WriteIniValues(file, section, {{key, value}}, problem);
}

bool WriteIniValues(const std::filesystem::path& file, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries,
                    std::string* problem) {
  // A line break or a leading "[" would turn the entry into other lines or a section.
  if (BreaksLine(section)) {
    SetProblem(problem, SettingsFileText(file) + " の節の名前に改行は使えません。");
    return false;
  }
  for (const auto& [key, value] : entries) {
    std::string_view trimmedKey = TrimBlanks(key);
    if (BreaksLine(key) || BreaksLine(value) || trimmedKey.empty() || trimmedKey.front() == '[' ||
        key.find('=') != std::string::npos) {
      SetProblem(problem, SettingText(file, section, key) +
                              " には書き込めない文字（改行、キーの \"=\" や先頭の \"[\"）が"
                              "含まれています。");
      return false;
    }
  }
  // A file that cannot be read whole cannot be written again without losing what it holds.
  const SettingsFileRead read = ReadSettingsFile(file);
  if (!read.refusal.empty()) {
    SetProblem(problem, read.refusal);
    return false;
  }
  const std::string bytes = read.bytes.value_or(std::string());
  std::vector<Line> lines = SplitLines(bytes);
  const std::string eol = LineEndOf(lines);
  for (const auto& [key, value] : entries) SetValue(lines, eol, section, key, value);
  return WriteLines(file, StartsWithBom(bytes), lines, problem);
}

bool AddMissingIniValues(const std::filesystem::path& file, const std::string& section,
                         const std::vector<CommentedIniValue>& entries, std::string* problem) {
  if (BreaksLine(section)) {
    SetProblem(problem, SettingsFileText(file) + " の節の名前に改行は使えません。");
    return false;
  }
  for (const CommentedIniValue& entry : entries) {
    if (BreaksLine(entry.comment) || BreaksLine(entry.key) || BreaksLine(entry.value) ||
        TrimBlanks(entry.key).empty() || entry.key.find_first_of("=[;#") != std::string::npos) {
      SetProblem(problem,
                 SettingText(file, section, entry.key) + " には書き込めない文字が含まれています。");
      return false;
    }
  }
  const SettingsFileRead read = ReadSettingsFile(file);
  if (!read.refusal.empty()) {
    SetProblem(problem, read.refusal);
    return false;
  }
  const std::string bytes = read.bytes.value_or(std::string());
  std::vector<const CommentedIniValue*> missing;
  for (const CommentedIniValue& entry : entries) {
    if (!FindValue(bytes, section, entry.key)) missing.push_back(&entry);
  }
  if (missing.empty()) return true;

  std::vector<Line> lines = SplitLines(bytes);
  const std::string eol = LineEndOf(lines);
  std::vector<Line> added;
  for (const CommentedIniValue* entry : missing) {
    added.push_back({";" + entry->comment, eol});
    added.push_back({entry->key + "=" + entry->value, eol});
  }
  size_t header = 0;
  for (; header < lines.size(); ++header) {
    std::string_view name;
    if (IsSectionHeader(lines[header].text, &name) && EqualsNoCase(name, section)) break;
  }
  size_t insertAt = lines.size();
  if (header == lines.size()) {
    added.insert(added.begin(), {"[" + section + "]", eol});
  } else {
    // After the section's last non-blank line, so that a blank line before the next section
    // stays where it is.
    size_t lastContent = header;
    for (size_t j = header + 1; j < lines.size() && !IsSectionHeader(lines[j].text); ++j) {
      if (!TrimBlanks(lines[j].text).empty()) lastContent = j;
    }
    insertAt = lastContent + 1;
  }
  if (insertAt > 0 && lines[insertAt - 1].eol.empty()) lines[insertAt - 1].eol = eol;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
  return WriteLines(file, StartsWithBom(bytes), lines, problem);
}

NetworkSettingsResult LoadNetworkSettings(const std::filesystem::path& programFolder) {
  NetworkSettingsResult result;
  const std::filesystem::path file = ProgramFolder(programFolder).Settings();
  result.settings.file = file;
  const SettingsFileRead read = ReadSettingsFile(file);
  if (!read.refusal.empty()) {
    result.error = result.runError = result.rebuildError = read.refusal;
    return result;
  }
  const std::string bytes = read.bytes.value_or(std::string());
  NetworkSettings& net = result.settings;
  // Each key's problem goes to the work that uses the key (kNetworkKeys).
  std::string problem;
  const auto report = [&](bool run, bool rebuild) {
    if (problem.empty()) return;
    AddError(result.error, problem);
    if (run) AddError(result.runError, problem);
    if (rebuild) AddError(result.rebuildError, problem);
    problem.clear();
  };
  for (const NetworkKey& key : kNetworkKeys) {
    switch (key.kind) {
      case NetworkKeyKind::kRoot:
        net.*key.text = ReadRoot(bytes, file, key.name, problem);
        break;
      case NetworkKeyKind::kFile:
        net.*key.text = FindBoundedValue(bytes, file, key.name, problem).value_or("");
        break;
      case NetworkKeyKind::kNumber:
        net.*key.number = ReadWholeNumber(bytes, file, key.name, net.*key.number, problem);
        break;
    }
    report(key.blocksRun, key.blocksRebuild);
  }
  return result;
}

}  // namespace zlv
