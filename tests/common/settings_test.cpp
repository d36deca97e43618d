// db/zlv.ini: the [Network] keys with their checks, writes that touch one key only, and the
// bound on what is read at all.
#include "common/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zlv::test::ReadFile;
using zlv::test::TempDir;
using zlv::test::WriteFile;

// One case of the load table: the file's contents, the eight fields expected after loading, and
// the pieces the combined error must hold. Fields beyond these eight are not compared here.
struct LoadRow {
  const char* name;
  // An engaged empty string would still write an empty file; only nullopt leaves the file out.
  std::optional<std::string> ini;  // no file when empty
  zlv::NetworkSettings expected;
  std::vector<std::string> errorParts;  // each must appear in the error; none: no error
};

// Builds the expected settings. The defaults 100, 60, 180 and 4096 must equal what a load gives
// for an absent or empty key, since Net("") stands for the all-defaults result in many rows.
zlv::NetworkSettings Net(std::string portal, std::string lookup = "", std::string site = "",
                         std::string ca = "", int scale = 100, int stall = 60,
                         int requestSeconds = 180, int maxPageKB = 4096) {
  zlv::NetworkSettings net;
  net.portalRoot = std::move(portal);
  net.postalLookupRoot = std::move(lookup);
  net.postalSiteRoot = std::move(site);
  net.caFile = std::move(ca);
  net.pauseScale = scale;
  net.stallSeconds = stall;
  net.requestSeconds = requestSeconds;
  net.maxPageKB = maxPageKB;
  return net;
}

// Each row writes one file, loads it, then compares the eight fields and the error text.
TEST(NetworkSettings, LoadsChecksAndDefaultsEveryKey) {
  const LoadRow rows[] = {
      {"no file", std::nullopt, Net(""), {}},
      {"every key, CR LF, trailing slashes",
       "; local services\r\n[Network]\r\nPortalRoot=https://127.0.0.1:8443/\r\n"
       "PostalLookupRoot = https://lookup.example \r\nPostalSiteRoot=https://zip.example/base/\r\n"
       "CaFile=/home/u/ca.pem\r\nPauseScale=0\r\nStallSeconds=2\r\nRequestSeconds=30\r\n"
       "MaxPageKB=512\r\n",
       Net("https://127.0.0.1:8443", "https://lookup.example", "https://zip.example/base",
           "/home/u/ca.pem", 0, 2, 30, 512),
       {}},
      {"names in any case, other sections ignored, LF",
       "[Config]\nPortalRoot=https://config.example\n[network]\nportalroot=https://right.example\n"
       "pausescale=250\n",
       Net("https://right.example", "", "", "", 250),
       {}},
      {"empty values are defaults", "[Network]\nPortalRoot=\nPauseScale=\n", Net(""), {}},
      {"http root refused, others kept",
       "[Network]\nPortalRoot=http://portal.example\nPostalSiteRoot=https://zip.example\n",
       Net("", "", "https://zip.example"),
       {"db/zlv.ini の [Network] PortalRoot は https の URL でなければなりません: "
        "http://portal.example"}},
      {"malformed roots refused, each named",
       "[Network]\nPortalRoot=portal.example\nPostalLookupRoot=https://host:99999\n"
       "PostalSiteRoot=https://zip.example/?q=1\n",
       Net(""),
       {"PortalRoot は https の URL でなければなりません",
        "PostalLookupRoot は https の URL でなければなりません",
        "PostalSiteRoot は https の URL でなければなりません"}},
      {"more malformed roots",
       "[Network]\nPortalRoot=https://\nPostalLookupRoot=https://a b\n",
       Net(""),
       {"PortalRoot は", "PostalLookupRoot は"}},
      {"pause scale not a number",
       "[Network]\nPauseScale=fast\n",
       Net(""),
       {"[Network] PauseScale", "fast"}},
      {"pause scale negative", "[Network]\nPauseScale=-5\n", Net(""), {"PauseScale", "-5"}},
      {"stall limit of zero refused, default kept",
       "[Network]\nStallSeconds=0\n",
       Net(""),
       {"db/zlv.ini の [Network] StallSeconds は 1 以上の整数でなければなりません: 0"}},
      {"stall limit not a number", "[Network]\nStallSeconds=1.5\n", Net(""), {"StallSeconds"}},
      {"request limits below one",
       "[Network]\nRequestSeconds=0\nMaxPageKB=-4\n",
       Net(""),
       {"RequestSeconds は 1 以上の整数でなければなりません: 0",
        "MaxPageKB は 1 以上の整数でなければなりません: -4"}},
      {"waits past their bounds: a run would wait for years",
       "[Network]\nRetries=2147483647\nRetryMaxSeconds=3601\nMaxServerWaitMinutes=0\n",
       Net(""),
       {"db/zlv.ini の [Network] Retries は 0 以上 10 以下の整数でなければなりません: 2147483647",
        "RetryMaxSeconds は 0 以上 3600 以下の整数でなければなりません: 3601",
        "MaxServerWaitMinutes は 1 以上 1440 以下の整数でなければなりません: 0"}},
  };
  for (const LoadRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh home, so no file carries over from the row before.
    TempDir home;
    if (row.ini) WriteFile(home / "db/zlv.ini", *row.ini);
    zlv::NetworkSettingsResult got = zlv::LoadNetworkSettings(home.path());
    EXPECT_EQ(row.expected.portalRoot, got.settings.portalRoot);
    EXPECT_EQ(row.expected.postalLookupRoot, got.settings.postalLookupRoot);
    EXPECT_EQ(row.expected.postalSiteRoot, got.settings.postalSiteRoot);
    EXPECT_EQ(row.expected.caFile, got.settings.caFile);
    EXPECT_EQ(row.expected.pauseScale, got.settings.pauseScale);
    EXPECT_EQ(row.expected.stallSeconds, got.settings.stallSeconds);
    EXPECT_EQ(row.expected.requestSeconds, got.settings.requestSeconds);
    EXPECT_EQ(row.expected.maxPageKB, got.settings.maxPageKB);
    // A row without expected errors demands an empty error, so a stray warning fails it.
    if (row.errorParts.empty()) {
      EXPECT_EQ("", got.error);
    }
    for (const std::string& part : row.errorParts) {
      EXPECT_NE(std::string::npos, got.error.find(part)) << got.error;
    }
    // Each problem names the file it is in.
    if (!row.errorParts.empty()) {
      EXPECT_NE(std::string::npos, got.error.find((home / "db/zlv.ini").string())) << got.error;
    }
  }
}

// A bad key blocks the work that uses it and no other: the rebuild never reads the lookup
// service or the pauses, a run never the postal-code site.
TEST(NetworkSettings, ABadKeyBlocksOnlyTheWorkThatUsesIt) {
  // Each row sets one bad key and records whether the run's error and the rebuild's error must
  // name it; the combined error always names it.
  struct Row {
    const char* entry;
    bool blocksRun, blocksRebuild;
  };
  const Row rows[] = {
      {"PortalRoot=portal.example", true, true},
      {"PostalLookupRoot=http://lookup.example", true, false},
      {"PostalSiteRoot=zip.example", false, true},
      {"PauseScale=-1", true, false},
      {"StallSeconds=0", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    TempDir home;
    WriteFile(home / "db/zlv.ini", std::string("[Network]\n") + row.entry + "\n");
    const zlv::NetworkSettingsResult got = zlv::LoadNetworkSettings(home.path());
    // The key is the text before '=', e.g. "PauseScale" from "PauseScale=-1".
    const std::string key = std::string(row.entry).substr(0, std::string(row.entry).find('='));
    EXPECT_NE(std::string::npos, got.error.find(key));
    // runError and rebuildError are matched by substring, so a key absent from one shows that the
    // other work can still go ahead.
    EXPECT_EQ(row.blocksRun, got.runError.find(key) != std::string::npos) << got.runError;
    EXPECT_EQ(row.blocksRebuild, got.rebuildError.find(key) != std::string::npos)
        << got.rebuildError;
  }
}

// Each row is the only key in its file. An accepted value loses only a trailing slash and keeps
// its case, its port digits and its IPv6 zone text.
TEST(NetworkSettings, ARootIsSchemeHostOptionalPortAndPathOnly) {
  struct Row {
    const char* value;
    const char* root;  // what the setting holds; nullptr: refused with the message
  };
  const Row rows[] = {
      {"https://portal.example", "https://portal.example"},
      {"HTTPS://Portal.Example:443/", "HTTPS://Portal.Example:443"},
      {"https://zip.example/base/", "https://zip.example/base"},
      {"https://portal.example.", "https://portal.example."},
      {"https://127.0.0.1:65535", "https://127.0.0.1:65535"},
      {"https://[::1]:8443", "https://[::1]:8443"},
      {"https://[fe80::1%25eth0]", "https://[fe80::1%25eth0]"},
      {"https://host:0080", "https://host:0080"},
      {"https://user@portal.example", nullptr},
      {"https://user:pw@portal.example", nullptr},
      {"https://portal.example/?q=1", nullptr},
      {"https://portal.example?", nullptr},
      {"https://portal.example#top", nullptr},
      {"https://portal.example#", nullptr},
      {"https://portal.example/a\\b", nullptr},
      {"https://portal.example:", nullptr},
      {"https://portal.example:0", nullptr},
      {"https://portal.example:65536", nullptr},
      {"https://portal.example:+443", nullptr},
      {"https://portal.example:443:1", nullptr},
      {"https://[::1]:", nullptr},
      {"https://[::1", nullptr},
      {"https://[::1]x", nullptr},
      {"https://[]", nullptr},
      {"https://[zz]", nullptr},         // no address: the request could never connect
      {"https://a!b.example", nullptr},  // no host name: the request could never start
      {"https://:443", nullptr},
      {"https:/portal.example", nullptr},
      {"https:///portal.example", nullptr},
      {"http://portal.example", nullptr},
      {"https://ポータル.example", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    TempDir home;
    WriteFile(home / "db/zlv.ini", std::string("[Network]\nPortalRoot=") + row.value + "\n");
    const zlv::NetworkSettingsResult got = zlv::LoadNetworkSettings(home.path());
    // The window's settings dialog judges with this, before anything is written.
    EXPECT_EQ(zlv::IsAcceptableRoot(row.value), row.root != nullptr);
    if (row.root) {
      EXPECT_EQ(row.root, got.settings.portalRoot);
      EXPECT_EQ("", got.error);
    } else {
      // A refused root leaves the empty default and yields exactly one message quoting the raw
      // value.
      EXPECT_EQ("", got.settings.portalRoot);
      EXPECT_EQ("設定ファイル " + (home / "db/zlv.ini").string() +
                    " の [Network] PortalRoot は https の URL でなければなりません: " + row.value,
                got.error);
    }
  }
}

TEST(IniFile, WritesEditOnlyTheirKeyAndKeepTheLineEnds) {
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  // The settings file sits at db/zlv.ini below the home folder.
  EXPECT_EQ(home.path() / "db" / "zlv.ini", ini);
  const std::string network =
      "[Network]\nPortalRoot=https://127.0.0.1:8443\n; the simulator's authority\n"
      "CaFile=/tmp/sim/ca.pem\n\n";
  WriteFile(ini, network + "[Config]\nSave=0\nCtgrlist=0101\n\n[Other]\nx=1");

  // An existing key is changed where it stands.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Config", "Save", "1"));
  // A new key goes after the last entry of its section, before the blank line that ends it.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Config", "Areasel", "13"));
  // Value bytes are stored as given. The section's last line x=1 had no line end, so an LF is
  // added before y=.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Other", "y", "\x93\x8c\x8b\x9e"));
  // A section that does not exist is appended at the end of the file, with no blank line before
  // it.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "New", "k", "v"));
  EXPECT_EQ(network +
                "[Config]\nSave=1\nCtgrlist=0101\nAreasel=13\n\n[Other]\nx=1\ny=\x93\x8c\x8b\x9e\n"
                "[New]\nk=v\n",
            ReadFile(ini));
  // Section and key names match in any case.
  EXPECT_EQ("\x93\x8c\x8b\x9e", zlv::ReadIniValue(ini, "other", "Y"));
  // A key absent from its section reads as nullopt.
  EXPECT_EQ(std::nullopt, zlv::ReadIniValue(ini, "Config", "Arealist"));

  // The [Network] entries still load from the same file after the edits to other sections.
  zlv::NetworkSettingsResult net = zlv::LoadNetworkSettings(home.path());
  EXPECT_EQ("https://127.0.0.1:8443", net.settings.portalRoot);
  EXPECT_EQ("/tmp/sim/ca.pem", net.settings.caFile);
}

// As Windows Notepad saves it: a UTF-8 byte-order mark before the first section.
TEST(IniFile, AByteOrderMarkIsSkippedWhenReadAndKeptWhenWritten) {
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  WriteFile(ini, "\xEF\xBB\xBF[Network]\r\nPortalRoot=https://portal.example\r\n");
  EXPECT_EQ("https://portal.example", zlv::LoadNetworkSettings(home.path()).settings.portalRoot);
  // The new key follows the file's CR LF ends, and the mark stays in front of the first section.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Network", "PauseScale", "5"));
  EXPECT_EQ("\xEF\xBB\xBF[Network]\r\nPortalRoot=https://portal.example\r\nPauseScale=5\r\n",
            ReadFile(ini));
  // The mark is not taken as part of the first section's name, so the written value loads back.
  EXPECT_EQ(5, zlv::LoadNetworkSettings(home.path()).settings.pauseScale);
}

TEST(IniFile, NewFileGetsWindowsLineEndsAndRoundTrips) {
  TempDir home;
  fs::create_directories(home / "db");
  const fs::path ini = zlv::SettingsPath(home.path());
  // With no file yet, the first write makes one with CR LF ends.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Network", "PortalRoot", "https://127.0.0.1:9443/"));
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Network", "PauseScale", "10"));
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Config", "Save", "1"));
  // The trailing slash is kept in the file and dropped only when loaded, as the checks below show.
  EXPECT_EQ(
      "[Network]\r\nPortalRoot=https://127.0.0.1:9443/\r\nPauseScale=10\r\n[Config]\r\nSave=1\r\n",
      ReadFile(ini));
  zlv::NetworkSettingsResult net = zlv::LoadNetworkSettings(home.path());
  EXPECT_EQ("", net.error);
  EXPECT_EQ("https://127.0.0.1:9443", net.settings.portalRoot);
  EXPECT_EQ(10, net.settings.pauseScale);
}

TEST(IniFile, SeveralKeysGoInOneWriteAndTheRestOfTheSectionStays) {
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  WriteFile(ini,
            "[Config]\nSave=1\n[network]\nStallSeconds=5\nportalroot=https://old.example\n"
            "; ours\n\n[Other]\nx=1\n");
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"PortalRoot", "https://127.0.0.1:9443"}, {"CaFile", "/tmp/ca.pem"}, {"PauseScale", "0"}};
  // [network] is matched even though it is spelled in lower case. portalroot is rewritten in place
  // with the given spelling. CaFile and PauseScale go after the section's last line, the comment,
  // and before the blank line.
  ASSERT_TRUE(zlv::WriteIniValues(ini, "Network", entries));
  EXPECT_EQ(
      "[Config]\nSave=1\n[network]\nStallSeconds=5\nPortalRoot=https://127.0.0.1:9443\n"
      "; ours\nCaFile=/tmp/ca.pem\nPauseScale=0\n\n[Other]\nx=1\n",
      ReadFile(ini));

  // One entry that cannot be written stops them all.
  const std::string before = ReadFile(ini);
  // The valid PauseScale change is not written either, since the CaFile value holds a line end.
  EXPECT_FALSE(zlv::WriteIniValues(ini, "Network", {{"PauseScale", "1"}, {"CaFile", "a\nb"}}));
  // A section name with a line end is refused too; the check below shows the file unchanged after
  // both calls.
  EXPECT_FALSE(zlv::WriteIniValues(ini, "Net\nwork", {{"PauseScale", "1"}}));
  EXPECT_EQ(before, ReadFile(ini));

  const fs::path fresh = home / "fresh.ini";
  // A new file written in one batch also gets CR LF ends.
  ASSERT_TRUE(zlv::WriteIniValues(fresh, "Network", entries));
  EXPECT_EQ(
      "[Network]\r\nPortalRoot=https://127.0.0.1:9443\r\nCaFile=/tmp/ca.pem\r\nPauseScale=0\r\n",
      ReadFile(fresh));
}

TEST(IniFile, RefusesWhatWouldBreakTheFile) {
  TempDir home;
  const fs::path ini = home / "zlv.ini";
  WriteFile(ini, "[Config]\r\nSave=0");
  // A value holding CR LF would start a new section, so it is refused.
  EXPECT_FALSE(zlv::WriteIniValue(ini, "Config", "Save", "1\r\n[Network]"));
  // A key holding '=' would split differently when read back, so it is refused.
  EXPECT_FALSE(zlv::WriteIniValue(ini, "Config", "a=b", "1"));
  EXPECT_EQ("[Config]\r\nSave=0", ReadFile(ini));
  // A write into a folder that does not exist fails.
  EXPECT_FALSE(zlv::WriteIniValue(home / "missing" / "zlv.ini", "Config", "Save", "1"));
  // The last line had no line end, so the writer adds CR LF before the new key, matching the
  // file's ends.
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Config", "Areasel", "2"));
  EXPECT_EQ("[Config]\r\nSave=0\r\nAreasel=2\r\n", ReadFile(ini));
}

// While it lives, the process may take only this much more address space, so that a reader
// that does not stop fails at once instead of taking the machine's memory.
class AddressSpaceLimit {
 public:
  // Reads the current virtual size from /proc/self/status and sets the soft address-space limit to
  // that size plus more. The result is capped by the hard limit, since a soft limit cannot exceed
  // it.
  explicit AddressSpaceLimit(rlim_t more) {
    getrlimit(RLIMIT_AS, &before_);
    rlim_t used = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      // VmSize is given in kB. stoull skips the spaces after the colon and stops at " kB", so
      // "VmSize:   20480 kB" gives 20971520 bytes.
      if (line.rfind("VmSize:", 0) == 0) used = std::stoull(line.substr(7)) * 1024;
    }
    rlimit limit = before_;
    limit.rlim_cur = std::min(before_.rlim_max, used + more);
    setrlimit(RLIMIT_AS, &limit);
  }
  // Puts back the saved limits. Copying is deleted so that only one object restores them.
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit before_{};
};

// Settings whose PortalRoot is set, padded with comment lines to exactly size bytes.
std::string PaddedSettings(size_t size) {
  std::string bytes = "[Network]\r\nPortalRoot=https://portal.example\r\n";
  const std::string comment = "; " + std::string(40, 'x') + "\r\n";
  while (bytes.size() + comment.size() <= size) bytes += comment;
  bytes += std::string(size - bytes.size(), ';');
  return bytes;
}

// A file over 1 MiB, or anything but a regular file, is refused before it is read: every
// reader gives the defaults and the refusal, no writer touches it.
TEST(SettingsFile, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  constexpr size_t kLimit = 1024 * 1024;
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  fs::create_directories(ini.parent_path());
  const std::string prefix = "設定ファイル " + ini.string();
  const std::string advice = "このファイルを直すか消してください（消すと既定の設定に戻ります）。";
  const std::string tooLarge = prefix + " は大きすぎます（上限 1 MiB）。" + advice;
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string refusal;  // empty: read
  };
  const Row rows[] = {
      {"exactly the limit", [&] { WriteFile(ini, PaddedSettings(kLimit)); }, ""},
      {"one byte over", [&] { WriteFile(ini, PaddedSettings(kLimit + 1)); }, tooLarge},
      {"sparse and huge",
       [&] {
         WriteFile(ini, PaddedSettings(100));
         fs::resize_file(ini, 100ull << 30);
       },
       tooLarge},
      // A file the kernel says is empty but that reads on without end, as one that grows would.
      {"growing while read", [&] { fs::create_symlink("/proc/self/pagemap", ini); }, tooLarge},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
       prefix + " は通常のファイルではありません（名前付きパイプ）。" + advice},
      {"a folder", [&] { fs::create_directory(ini); },
       prefix + " は通常のファイルではありません（フォルダー）。" + advice},
      {"a link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
         fs::create_symlink(home / "fifo", ini);
       },
       prefix + " は通常のファイルではありません（名前付きパイプ）。" + advice},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row makes a different kind of thing at the same name, so the previous one is removed
    // first; fs::remove takes away a link, not its target.
    fs::remove(ini);
    row.make();
    // Made after the row's setup and before the load, so only the reader's growth is bounded, to
    // 512 MiB more.
    const AddressSpaceLimit guard(512u << 20);
    // Nothing here may wait for a writer: a reader stuck on the FIFO is let go and fails.
    auto load =
        std::async(std::launch::async, [&] { return zlv::LoadNetworkSettings(home.path()); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Opening the FIFO for writing without blocking lets a reader stuck in open go on; closing
      // it then gives that reader end of file.
      ADD_FAILURE() << "the reader waits on " << ini;
      ::close(::open(ini.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const zlv::NetworkSettingsResult net = load.get();
    // ReadIniValue goes through the same check, so it too must give nullopt for every refused row.
    const std::optional<std::string> portal = zlv::ReadIniValue(ini, "Network", "PortalRoot");
    if (row.refusal.empty()) {
      EXPECT_EQ(net.error, "");
      EXPECT_EQ(net.settings.portalRoot, "https://portal.example");
      EXPECT_EQ(portal, "https://portal.example");
      continue;
    }
    // A refused file blocks both the run and the rebuild, with the same message in all three
    // errors.
    EXPECT_EQ(net.error, row.refusal);
    EXPECT_EQ(net.runError, row.refusal);
    EXPECT_EQ(net.rebuildError, row.refusal);
    EXPECT_EQ(net.settings.portalRoot, "");
    EXPECT_EQ(portal, std::nullopt);
    const fs::file_status before = fs::symlink_status(ini);
    // Only a regular file has a size to compare; other kinds record 0 and are checked by type
    // alone.
    const auto sizeBefore = fs::is_regular_file(before) ? fs::file_size(ini) : 0;
    // The writer refuses as well, and the kind and the size are then checked unchanged.
    EXPECT_FALSE(zlv::WriteIniValue(ini, "Config", "Save", "1"));
    EXPECT_EQ(fs::symlink_status(ini).type(), before.type());
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(fs::file_size(ini), sizeBefore);
    }
  }
}

// Nor is a file written that would be refused when read next.
TEST(SettingsFile, AWriteThatWouldPassTheLimitIsNotMade) {
  TempDir home;
  const fs::path ini = home / "zlv.ini";
  // 1 MiB less 4 bytes. The PortalRoot change below swaps a 22-byte value for a 17-byte one,
  // leaving 1 MiB less 9.
  const std::string nearlyFull = PaddedSettings(1024 * 1024 - 4);
  WriteFile(ini, nearlyFull);
  EXPECT_TRUE(zlv::WriteIniValue(ini, "Network", "PortalRoot", "https://p.example"));
  // A new [Config] section with Save=1 would add at least 16 bytes, which passes the limit, so
  // nothing is written.
  EXPECT_FALSE(zlv::WriteIniValue(ini, "Config", "Save", "1"));
  // Only the first write took effect, leaving the file 5 bytes shorter.
  EXPECT_EQ(ReadFile(ini).size(), nearlyFull.size() - 5);
}

}  // namespace

namespace {

// A value past 2048 bytes is refused, naming the file, the key and the bound; the key keeps its
// default and the work that uses it is blocked, as for any bad value.
TEST(SettingsFile, AValueLongerThanTheBoundIsRefusedAndNamed) {
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  std::string longestRoot = "https://portal.example/";
  // Padded to exactly 2048 bytes, the longest value accepted; tooLongRoot is 2049 bytes.
  longestRoot += std::string(2048 - longestRoot.size(), 'p');
  const std::string tooLongRoot = longestRoot + "q";
  // The CaFile value is '/' plus 3000 bytes, 3001 in all, and the PauseScale value is 2049 digits.
  WriteFile(ini, "[Network]\nPortalRoot=" + longestRoot + "\nPostalSiteRoot=" + tooLongRoot +
                     "\nCaFile=/" + std::string(3000, 'c') +
                     "\nPauseScale=" + std::string(2049, '1') + "\n");
  const zlv::NetworkSettingsResult got = zlv::LoadNetworkSettings(home.path());
  EXPECT_EQ(got.settings.portalRoot, longestRoot);
  EXPECT_EQ(got.settings.postalSiteRoot, "");
  EXPECT_EQ(got.settings.caFile, "");
  // A refused PauseScale falls back to the default 100.
  EXPECT_EQ(got.settings.pauseScale, 100);
  const auto refusal = [&](const char* key, std::size_t bytes) {
    return "設定ファイル " + ini.string() + " の [Network] " + key + " の値が長すぎます（" +
           std::to_string(bytes) +
           " バイト、上限 2048 バイト）。2048 バイト以内の値を設定してください。";
  };
  // The messages are joined by line ends in the order the keys appear in the file.
  EXPECT_EQ(got.error, refusal("PostalSiteRoot", 2049) + "\n" + refusal("CaFile", 3001) + "\n" +
                           refusal("PauseScale", 2049));
  // The run's error leaves out PostalSiteRoot and the rebuild's error leaves out PauseScale,
  // matching the work each key blocks; CaFile blocks both.
  EXPECT_EQ(got.runError, refusal("CaFile", 3001) + "\n" + refusal("PauseScale", 2049));
  EXPECT_EQ(got.rebuildError, refusal("PostalSiteRoot", 2049) + "\n" + refusal("CaFile", 3001));
}

// A zlv.ini that is a link (one file shared by several folders) stays a link: the file it leads
// to gets the new values, keeps its mode, and no temporary is left beside either name.
TEST(IniFile, ALinkIsWrittenThroughToTheFileItLeadsTo) {
  TempDir home;
  const fs::path ini = zlv::SettingsPath(home.path());
  fs::create_directories(ini.parent_path());
  fs::create_directories(home / "shared");
  const fs::path target = home / "shared" / "zlv.ini";
  WriteFile(target, "[Network]\r\nPauseScale=5\r\n");
  fs::permissions(target, fs::perms(0640));
  // The link is relative to db and leads to another link, which leads to the real file, so two
  // hops are followed.
  fs::create_symlink("../shared/middle.ini", ini);  // relative, and a link to a link
  fs::create_symlink("zlv.ini", home / "shared" / "middle.ini");

  std::string problem;
  ASSERT_TRUE(zlv::WriteIniValue(ini, "Network", "PortalRoot", "https://p.example", &problem))
      << problem;
  EXPECT_TRUE(fs::is_symlink(ini));
  EXPECT_TRUE(fs::is_symlink(home / "shared" / "middle.ini"));
  // The write reaches the file at the end of the chain and adds the key with its CR LF ends.
  EXPECT_EQ(ReadFile(target), "[Network]\r\nPauseScale=5\r\nPortalRoot=https://p.example\r\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  // shared holds only zlv.ini and middle.ini, and db holds only its link, so no temporary is left
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(home / "shared"), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(ini.parent_path()), fs::directory_iterator()), 1);

  // A plain file keeps its mode too, whatever the umask.
  const fs::path own = home / "own.ini";
  WriteFile(own, "");
  fs::permissions(own, fs::perms(0600));
  ASSERT_TRUE(zlv::WriteIniValue(own, "Config", "Save", "1"));
  // The 0600 mode survives the write.
  EXPECT_EQ(fs::status(own).permissions(), fs::perms(0600));

  // A link that leads nowhere is refused, and nothing is made at either end.
  const fs::path dangling = home / "dangling.ini";
  fs::create_symlink(home / "gone" / "zlv.ini", dangling);
  // The problem out-parameter receives the reason for the refusal.
  EXPECT_FALSE(zlv::WriteIniValue(dangling, "Config", "Save", "1", &problem));
  EXPECT_NE(problem.find("はリンクですが、リンク先をたどれません"), std::string::npos) << problem;
  EXPECT_TRUE(fs::is_symlink(dangling));
  // Following the link made no folder at its target.
  EXPECT_FALSE(fs::exists(home / "gone"));
}

// A file made read-only (by its mode, so also for root, or by its owner) is not replaced: the
// write is refused, saying so and how to allow it; through a link the same holds for its target.
TEST(IniFile, AReadOnlyFileIsRefusedWithTheReason) {
  TempDir home;
  const fs::path ini = home / "zlv.ini";
  const std::string before = "[Network]\r\nPauseScale=5\r\n";
  WriteFile(ini, before);
  // Mode 0444 makes the file read-only by its mode.
  fs::permissions(ini, fs::perms(0444));
  const fs::path link = home / "link.ini";
  fs::create_symlink(ini, link);
  // The same write is tried through the file itself and through a link to it.
  for (const fs::path& file : {ini, link}) {
    SCOPED_TRACE(file.string());
    std::string problem;
    EXPECT_FALSE(zlv::WriteIniValue(file, "Network", "PauseScale", "6", &problem));
    // Through the link, the message names the link and then its target in parentheses; the chmod
    // example always names the target.
    const std::string shown =
        "設定ファイル " + file.string() + (file == link ? "（リンク先 " + ini.string() + "）" : "");
    EXPECT_EQ(problem, shown +
                           " は読み取り専用のため、書き込みません。設定を変えるには、書き込みを"
                           "許可してください（例: chmod u+w " +
                           ini.string() + "）。");
    // Neither the contents nor the mode change.
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0444));
    // AddMissingIniValues refuses the read-only file as well.
    EXPECT_FALSE(zlv::AddMissingIniValues(file, "Network", {{"c", "Retries", "2"}}));
  }
  // The link is left a link.
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
