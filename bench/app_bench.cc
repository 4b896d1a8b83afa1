// Start-up of the desktop program to an idle main window, measured from outside:
// each iteration starts a fresh process (app_startup_probe) and times it from the
// spawn to its first idle moment with the window on the screen. Peer: the same
// process showing a bare QMainWindow with an MDI area, menus, a toolbar and a
// status bar, the toolkit's floor. A third figure opens a project of four
// 640 x 480 images named on the command line. "exit_ms" counts until the process
// has ended.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/app_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "images/image_file.h"
#include "project/project_document.h"

extern char** environ;

namespace lumora {
namespace {

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A profile folder of the bench's own, so that the program's recent files and
// window positions never touch the user's.
// Removed with everything in it when the program ends.
struct ScratchFolder {
  ScratchFolder()
      : path(std::filesystem::temp_directory_path() /
             ("lumora_app_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path / "config");
    std::filesystem::create_directories(path / "runtime");
    std::filesystem::permissions(path / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path / "runtime").c_str(), 1);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

const std::filesystem::path& Scratch() {
  static const ScratchFolder folder;
  return folder.path;
}

std::string Project() {
  static const std::string path = [] {
    CLumoraDoc doc;
    for (int i = 0; i < 4; ++i) {
      CImageFile image;
      if (!image.Create(640, 480, 24, 0)) return std::string();
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
          image.SetPixelRGB(x, y, static_cast<uint8_t>(x + i), static_cast<uint8_t>(y),
                            static_cast<uint8_t>(x ^ y));
      const std::string name = (Scratch() / ("shot_" + std::to_string(i) + ".bmp")).string();
      if (!image.Save(name, ImageFormatCode::Bmp) || !doc.LoadImageWithCompanions(name))
        return std::string();
    }
    const std::string project = (Scratch() / "bench.opj").string();
    return doc.SaveProjectAs(project, true) ? project : std::string();
  }();
  return path;
}

// Spawns the probe; returns the nanoseconds to its idle moment and to its end,
// or -1 when it failed.
bool RunProbe(const std::vector<std::string>& args, int64_t& toIdle, int64_t& toExit) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  std::string probe = LUMORA_STARTUP_PROBE;
  argv.push_back(probe.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int64_t start = Now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  toExit = Now() - start;
  long long idle = 0;
  if (std::sscanf(text.c_str(), "idle %lld", &idle) != 1 || !WIFEXITED(status)) return false;
  toIdle = idle - start;
  return true;
}

void Startup(benchmark::State& state, const std::vector<std::string>& args) {
  Scratch();
  int64_t exitTotal = 0;
  for (auto _ : state) {
    int64_t toIdle = 0, toExit = 0;
    if (!RunProbe(args, toIdle, toExit)) {
      state.SkipWithError("the probe did not start (is there a display?)");
      return;
    }
    state.SetIterationTime(static_cast<double>(toIdle) * 1e-9);
    exitTotal += toExit;
  }
  state.counters["exit_ms"] = benchmark::Counter(static_cast<double>(exitTotal) * 1e-6 /
                                                 static_cast<double>(state.iterations()));
}

void BM_StartupToIdleMainWindow(benchmark::State& state) { Startup(state, {"lumora"}); }
void BM_BareMainWindowToIdle(benchmark::State& state) { Startup(state, {"bare"}); }
void BM_StartupWithProjectToIdle(benchmark::State& state) { Startup(state, {"lumora", Project()}); }

BENCHMARK(BM_StartupToIdleMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_BareMainWindowToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupWithProjectToIdle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace lumora
