// kvornis-harvest as a user runs it, against the real stand-in and a real
// project file: the commands and their exit codes, the exports read back by
// independent readers, stopping by signal, one run at a time, and runs
// killed at random moments that lose nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/cp1251.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/run_process.h"
#include "tests/support/server_process.h"
#include "tests/support/socks_servers.h"
#include "tests/support/stat_sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

ProcessResult Harvest(const std::vector<std::string>& args) { return RunBuildProgram("tools/kvornis-harvest", args); }

pid_t StartHarvest(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BuildDir() + "/tools/kvornis-harvest"};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartServerProcess(argv, {});
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HarvestTool, BadArgumentsExitTwoAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* complaint;
  };
  const std::vector<Case> cases = {
      {{}, "no project"},
      {{"p.kvh"}, "no command"},
      {{"p.kvh", "dig"}, "unknown command \"dig\""},
      {{"p.kvh", "add"}, "add: no file given"},
      {{"p.kvh", "add", "s.txt", "--depth", "11"}, "--depth takes a number from 0 to 10"},
      {{"p.kvh", "add", "s.txt", "--pages", "x"}, "--pages takes a number"},
      {{"p.kvh", "run", "--workers"}, "--workers needs a number"},
      {{"p.kvh", "run", "--depth", "1"}, "run: unknown option or argument \"--depth\""},
      {{"p.kvh", "run", "-x", "ftp://proxy"}, "ftp"},
      {{"p.kvh", "export", "out.csv", "--sep", "\""}, "--sep takes one character"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Harvest(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.complaint;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  }
  const ProcessResult help = Harvest({"p.kvh", "run", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: kvornis-harvest PROJECT COMMAND"), std::string::npos);
}

TEST(HarvestTool, AddRunStatusAndExportsReadBackByOtherReaders) {
  StatSimProcess sim({"--pages", "2"});
  TempDir dir;
  const std::string project = dir.File("crawl.kvh");
  WriteFileBytes(dir.File("seeds.txt"), Utf8ToCp1251("кот\r\n\r\n  слон \r\nкот\r\n"));
  ProcessResult add = Harvest({project, "add", dir.File("seeds.txt"), "--depth", "0", "--pages", "2"});
  ASSERT_EQ(add.exit_code, 0) << add.err;
  EXPECT_EQ(add.out, "2 seeds queued, 1 known before\n");
  EXPECT_EQ(Harvest({dir.File("missing.kvh"), "status"}).exit_code, 1);

  ProcessResult run = Harvest({project, "run", "--workers", "2", "--service", sim.BaseUrl()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("finished: seeds 2 done / 0 queued / 0 failed, 200 keywords"), std::string::npos) << run.err;
  EXPECT_EQ(Harvest({project, "status"}).out, "seeds: 2 done, 0 queued, 0 failed\nkeywords: 200\nminus words: 0\n");

  // Minus words added after the dig still leave their keywords out.
  WriteFileBytes(dir.File("minus.txt"), "купить\n");
  ASSERT_EQ(Harvest({project, "minus", dir.File("minus.txt")}).exit_code, 0);

  ASSERT_EQ(Harvest({project, "export", dir.File("out.xlsx"), "--min", "2000"}).exit_code, 0);
  const ProcessResult xlsx = RunProgram(kPython, {"-c", R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print(rows[0]); print(rows[1]); print(rows[2]); print(len(rows) - 1)
print(ws.freeze_panes, ws.auto_filter.ref)
print(all(isinstance(r[1], (int, float)) and r[1] >= 2000 and 'купить' not in r[0] for r in rows[1:]))
print(all(a[1] >= b[1] for a, b in zip(rows[1:], rows[2:])))
)", dir.File("out.xlsx")});
  ASSERT_EQ(xlsx.exit_code, 0) << xlsx.err;
  EXPECT_EQ(xlsx.out,
            "('Кейворд', 'Всего запросов', 'Сид', 'Глубина')\n('кот', 100000, 'кот', 1)\n"
            "('слон', 100000, 'слон', 1)\n80\nA2 A1:D81\nTrue\nTrue\n");

  ASSERT_EQ(Harvest({project, "export", dir.File("out.csv"), "--sep", ","}).exit_code, 0);
  const ProcessResult csv = RunProgram(kPython, {"-c", R"(
import sys, csv
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f))
print(rows[0]); print(rows[-1]); print(len(rows) - 1)
)", dir.File("out.csv")});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "['Кейворд', 'Всего запросов', 'Сид', 'Глубина']\n['выбрать слон официальный сайт', '1000', 'слон', '1']\n"
            "156\n");

  ASSERT_EQ(Harvest({project, "export", dir.File("out.txt"), "--min", "50000"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), Utf8ToCp1251(" 100000   -   кот\r\n 100000   -   слон\r\n"));
}

TEST(HarvestTool, SignalsStopAtOnceAndLeaveTheSeedsInFlightQueued) {
  // Every response takes 3 s: a stop must not wait for one.
  StatSimProcess sim({"--pages", "1", "--latency", "3000"});
  for (const int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    const std::string project = dir.File("p.kvh");
    WriteFileBytes(dir.File("seeds.txt"), "a\nb\nc\n");
    ASSERT_EQ(Harvest({project, "add", dir.File("seeds.txt"), "--depth", "0"}).exit_code, 0);
    const pid_t run = StartHarvest({project, "run", "--workers", "2", "--quiet", "--service", sim.BaseUrl()});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // A second run of the same project is refused meanwhile.
    const ProcessResult second = Harvest({project, "run", "--service", sim.BaseUrl()});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("another kvornis-harvest is running this project"), std::string::npos) << second.err;

    const auto stop_sent = std::chrono::steady_clock::now();
    kill(run, signal_number);
    EXPECT_EQ(WaitExit(run), 128 + signal_number);
    EXPECT_LT(std::chrono::steady_clock::now() - stop_sent, std::chrono::milliseconds(2500));
    EXPECT_EQ(Harvest({project, "status"}).out, "seeds: 0 done, 3 queued, 0 failed\nkeywords: 0\nminus words: 0\n");
  }
}

TEST(HarvestTool, ProxiesFileScoresWithoutPasswordsAndTheRequestLimit) {
  StatSimProcess sim({"--pages", "1", "--log"}, ErrorOutput::kFile);
  MicrosocksServer socks("u", "socks-secret");
  RefusingPort refusing;
  TempDir dir;
  const std::string project = dir.File("p.kvh");
  WriteFileBytes(dir.File("seeds.txt"), "a\nb\nc\nd\n");
  ASSERT_EQ(Harvest({project, "add", dir.File("seeds.txt"), "--depth", "0", "--pages", "1"}).exit_code, 0);
  const std::string refusing_proxy = "http://u:http-secret@127.0.0.1:" + std::to_string(refusing.Port());

  // A bad line is refused with its number before anything is sent.
  WriteFileBytes(dir.File("bad.txt"), "# pool\n\n" + refusing_proxy + "\nftp://u:ftp-secret@127.0.0.1:21\n");
  const ProcessResult bad = Harvest({project, "run", "--proxies", dir.File("bad.txt"), "--service", sim.BaseUrl()});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("bad.txt:4: "), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("secret"), std::string::npos) << bad.err;
  EXPECT_EQ(sim.Log(), "");

  // Two requests (the form page and one result page) end the run cleanly,
  // the rest stays queued; then the run goes on to the end.
  WriteFileBytes(dir.File("pool.txt"), "# pool\n" + refusing_proxy + "\n\nsocks5://u:socks-secret@" +
                                           socks.HostPort() + "\n");
  const std::vector<std::string> run = {project, "run", "--proxies", dir.File("pool.txt"), "--workers", "1",
                                        "--service", sim.BaseUrl()};
  std::vector<std::string> limited = run;
  limited.insert(limited.end(), {"--max-requests", "2"});
  const ProcessResult first = Harvest(limited);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err.find("request limit reached"), std::string::npos) << first.err;
  EXPECT_NE(Harvest({project, "status"}).out.find("queued"), std::string::npos);
  const ProcessResult second = Harvest(run);
  EXPECT_EQ(second.exit_code, 0) << second.err;

  const ProcessResult status = Harvest({project, "status"});
  EXPECT_NE(status.out.find("seeds: 4 done, 0 queued, 0 failed"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("http://u@127.0.0.1:" + std::to_string(refusing.Port()) + ": "), std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("socks5://u@" + socks.HostPort() + ": "), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("benched for"), std::string::npos) << status.out;
  for (const std::string& shown : {first.err, second.err, status.out, ReadFileBytes(project)}) {
    EXPECT_EQ(shown.find("secret"), std::string::npos);
  }
}

// The CSV export of a run that ran to its end, after `kills` runs killed
// with SIGKILL at random moments.
std::string HarvestKilled(const StatSimProcess& sim, const TempDir& dir, int workers, int kills,
                          std::mt19937& random) {
  const std::string project = dir.File("p" + std::to_string(workers) + "-" + std::to_string(kills) + ".kvh");
  WriteFileBytes(dir.File("seeds.txt"), Utf8ToCp1251("кот\nслон\nёж\n"));
  EXPECT_EQ(Harvest({project, "add", dir.File("seeds.txt"), "--depth", "1", "--pages", "1"}).exit_code, 0);
  const std::vector<std::string> run = {project, "run", "--workers", std::to_string(workers), "--quiet",
                                        "--service", sim.BaseUrl()};
  std::uniform_int_distribution<int> moment(20, 300);
  for (int i = 0; i < kills; ++i) {
    const pid_t pid = StartHarvest(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    kill(pid, SIGKILL);
    WaitExit(pid);
  }
  const ProcessResult last = Harvest(run);
  EXPECT_EQ(last.exit_code, 0) << last.err;
  const std::string csv = dir.File("out.csv");
  EXPECT_EQ(Harvest({project, "export", csv}).exit_code, 0);
  return ReadFileBytes(csv);
}

// The first column of each line, in order.
std::vector<std::string> KeywordColumn(const std::string& csv) {
  std::vector<std::string> keywords;
  for (size_t at = 0; at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    keywords.push_back(csv.substr(at, csv.find(';', at) - at));
    at = end + 2;
  }
  return keywords;
}

TEST(HarvestTool, RunsKilledAtRandomMomentsEndWithTheSameResults) {
  StatSimProcess sim({"--pages", "1", "--latency", "2"});
  TempDir dir;
  std::mt19937 random(std::random_device{}());
  // One worker digs in the queue's order, so the results are the same to
  // the byte. With several, which dig first keeps a keyword found by two
  // (and so its count and seed) depends on the workers' pace, killed or
  // not; the keywords are the same.
  const std::string whole = HarvestKilled(sim, dir, 1, 0, random);
  ASSERT_GT(whole.size(), 10000u);
  EXPECT_EQ(HarvestKilled(sim, dir, 1, 12, random), whole);
  std::vector<std::string> parallel = KeywordColumn(HarvestKilled(sim, dir, 3, 12, random));
  std::vector<std::string> expected = KeywordColumn(whole);
  std::sort(parallel.begin(), parallel.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(parallel, expected);
}

}  // namespace
}  // namespace kv::test
