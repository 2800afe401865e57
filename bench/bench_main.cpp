// The bench program's entry: runs the benchmarks, then prints the frame-cost
// ratios of this run beside their references, one line per target:
// P = one full-screen pixman OVER (Pixman_Over), measured in the same run.
// A frame's cost in P comes from its interleaved form where that ran (the
// "VsPixman" benches: each iteration times a block of frames and a block of
// P in turn, so the machine's load moves both alike), else from the two
// separate runs. So do the eight-against-one lines, from the
// "ThreadsInTurn" benches (a block on one thread, a block on eight).
//
// Targets:
// - every transition kind's full-screen frame <= 3 P on one thread
//   (cross-fade, push, blinds, checkers, soft wipes <= 1.5 P);
// - a full outlined message page <= 1 P on one thread;
// - 8 threads >= 3 x one thread on full-screen rotated bilinear, >= 1 x on
//   every other bench that runs both;
// - the interpreter >= 100 M instructions/s;
// - the 1:1 alpha blend >= 2 x pixman OVER and >= 1 x SDL's alpha blit
//   (interleaved), rotated bilinear >= 2 x pixman's bilinear transform;
// - a full-screen image-buffer paste by blend code within 1.1 x the bare
//   kernel over the same rectangle.
// - a 1024 x 614 movie at 30 frames/s decodes and converts in <= 25 % of
//   one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Result {
  double seconds = 0;     // real time per iteration
  double cpuSeconds = 0;  // CPU time per iteration
  std::map<std::string, double> counters;
};

class CSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      Result& out = results[r.benchmark_name()];
      out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      out.cpuSeconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      for (const auto& [name, c] : r.counters) out.counters[name] = c.value;
    }
  }
  std::map<std::string, Result> results;
};

const Result* Find(const std::map<std::string, Result>& all, const std::string& name) {
  auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}

void Line(const char* what, double value, const char* unit, const char* target, bool met) {
  std::printf("  %-52s %9.2f %-6s %-12s %s\n", what, value, unit, target, met ? "met" : "NOT MET");
}

// The counter of an interleaved bench, or -1.
double Counter(const Result* r, const char* name) {
  if (!r) return -1;
  auto it = r->counters.find(name);
  return it == r->counters.end() ? -1 : it->second;
}

void PrintSummary(const std::map<std::string, Result>& all) {
  std::printf("\n== Frame-cost targets, this run\n");
  const Result* p = Find(all, "Pixman_Over/real_time");
  const double P = p && p->seconds > 0 ? p->seconds : 0;
  if (P > 0) std::printf("  P = one full-screen pixman OVER = %.3f ms\n", P * 1e3);
  struct Kind {
    const char* name;
    const char* bench;        // one thread, timed on its own
    const char* interleaved;  // the same frames, in blocks between blocks of P
    double limit;
  };
  const Kind kinds[] = {
      {"cross-fade", "BM_TransCrossFadeFrame/1/real_time", "BM_TransCrossFadeFrameVsPixman/iterations:60", 1.5},
      {"push", "BM_TransPushFrame/1/real_time", "BM_TransPushFrameVsPixman/iterations:60", 1.5},
      {"blinds", "BM_TransBlindsFrame/1/real_time", "BM_TransBlindsFrameVsPixman/iterations:60", 1.5},
      {"checkers", "BM_TransCheckersFrame/1/real_time", "BM_TransCheckersFrameVsPixman/iterations:60", 1.5},
      {"soft wipe", "BM_TransSoftWipeFrame/1/real_time", "BM_TransSoftWipeFrameVsPixman/iterations:60", 1.5},
      {"spiral", "BM_TransSpiralFrame/1/real_time", "BM_TransSpiralFrameVsPixman/iterations:60", 3},
      {"zoom-in", "BM_TransZoomInFrame/1/real_time", "BM_TransZoomInFrameVsPixman/iterations:60", 3},
      {"zoom-out", "BM_TransZoomOutFrame/1/real_time", "BM_TransZoomOutFrameVsPixman/iterations:60", 3},
      {"wave", "BM_TransWaveFrame/1/real_time", "BM_TransWaveFrameVsPixman/iterations:60", 3},
      {"rule image", "BM_TransRuleImageFrame/1/real_time", "BM_TransRuleImageFrameVsPixman/iterations:60", 3},
      {"outlined message page (100 glyphs)", "BM_GlyphDrawPage/threads:1/real_time",
       "BM_GlyphDrawPageVsPixman/iterations:100", 1},
  };
  for (const Kind& k : kinds) {
    double x = Counter(Find(all, k.interleaved), "frame_P");
    std::string what = k.name;
    if (x >= 0) {
      what += " (interleaved)";
    } else if (const Result* r = Find(all, k.bench); r && P > 0) {
      x = r->seconds / P;
    } else {
      continue;
    }
    char target[32];
    std::snprintf(target, sizeof target, "<= %.1f P", k.limit);
    Line(what.c_str(), x, "P", target, x <= k.limit);
  }
  // The image buffer's paste against the kernel it runs: from the two timed
  // in turn in one loop where that ran, else from the two separate runs.
  for (const char* code : {"0", "2", "5"}) {
    double x = Counter(Find(all, std::string("BM_ImgComposeVsKernelFullScreen/") + code + "/iterations:40"),
                       "x_kernel");
    std::string what = std::string("image-buffer paste / kernel, code ") + code;
    if (x >= 0) {
      what += " (in turn)";
    } else {
      const Result* c = Find(all, std::string("BM_ImgComposeFullScreen/") + code);
      const Result* k = Find(all, std::string("BM_ImgKernelFullScreen/") + code);
      if (!c || !k || k->seconds <= 0) continue;
      x = c->seconds / k->seconds;
    }
    Line(what.c_str(), x, "x", "<= 1.1 x", x <= 1.1);
  }
  // One thread against eight, wherever a bench ran both.
  for (const auto& [name, r] : all) {
    for (const char* one : {"/threads:1/", "/1/"}) {
      size_t at = name.find(one);
      if (at == std::string::npos) continue;
      std::string eight = name;
      eight.replace(at, std::string(one).size(), std::string(one) == "/1/" ? "/8/" : "/threads:8/");
      const Result* e = Find(all, eight);
      if (!e || e->seconds <= 0) continue;
      const std::string base = name.substr(0, at);
      const bool rotated = base == "Gpu_RotatedBilinear";
      // The two in turn in one loop where that ran ("<bench>ThreadsInTurn").
      double x = -1;
      const std::string inTurn = base + "ThreadsInTurn/";
      for (auto it = all.lower_bound(inTurn); it != all.end() && it->first.compare(0, inTurn.size(), inTurn) == 0; ++it)
        x = Counter(&it->second, "x_threads");
      const std::string what = "8 threads / 1: " + base + (x >= 0 ? " (in turn)" : "");
      if (x < 0) x = r.seconds / e->seconds;
      Line(what.c_str(), x, "x", rotated ? ">= 3 x" : ">= 1 x", x >= (rotated ? 3 : 1));
    }
  }
  for (const char* vm : {"BM_VmArithmeticLoop/10000", "BM_VmArithmeticLoop/60000"}) {
    const Result* r = Find(all, vm);
    if (!r) continue;
    auto it = r->counters.find("instructions/s");
    if (it == r->counters.end()) continue;
    Line((std::string("interpreter ") + vm).c_str(), it->second / 1e6, "M/s", ">= 100 M/s", it->second >= 100e6);
  }
  if (const Result* r = Find(all, "Gpu_Blend1to1VsPixman/iterations:400")) {
    double x = r->counters.count("x_pixman") ? r->counters.at("x_pixman") : 0;
    Line("1:1 alpha blend, x pixman OVER (interleaved)", x, "x", ">= 2 x", x >= 2);
  }
  if (const Result* r = Find(all, "Gpu_Blend1to1VsSdl/iterations:400")) {
    double x = r->counters.count("x_sdl") ? r->counters.at("x_sdl") : 0;
    Line("1:1 alpha blend, x SDL_BlitSurface (interleaved)", x, "x", ">= 1 x", x >= 1);
  }
  if (const Result* r = Find(all, "BM_MovieDecodeConvert1024x614/process_time/real_time")) {
    // Seconds of CPU per picture, 30 pictures a second.
    const double share = r->cpuSeconds * 30;
    Line("movie 1024x614 at 30 fps, share of one core", share * 100, "%", "<= 25 %", share <= 0.25);
  }
  if (const Result* r = Find(all, "Gpu_RotatedBilinearVsPixman/iterations:100")) {
    double x = r->counters.count("x_pixman") ? r->counters.at("x_pixman") : 0;
    Line("rotated bilinear, x pixman transform (interleaved)", x, "x", ">= 2 x", x >= 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter.results);
  benchmark::Shutdown();
  return 0;
}
