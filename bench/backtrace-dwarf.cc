// Line lookups through the DWARF reader over the probe program's own debug
// information: the first lookups, which read each unit's line program and
// function table, and repeated lookups over tables already read. Then the
// hostile files, each beside the same file with one function, unit or
// table, which it must cost at most about twice, and at two or three sizes,
// which must grow linearly: one range list named by every function, one
// line program named by every unit, units starting at successive entries of
// one abbreviation table, one large abbreviation table named by 500
// units, and one range list named by every unit; many units inside one;
// many units holding one pc without usable lines, equal, nested or naming
// lists of one range; and one large line program.
#include "backtrace/backtrace.h"
#include "backtrace/elf-reader.h"
#include "backtrace/symbols.h"

#include <benchmark/benchmark.h>

#include "../tests/backtrace/dwarf-writer.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t lookups = 1000;

int count_frame(void *data, uintptr_t, const char *file, int, const char *) {
  *static_cast<int *>(data) += file != nullptr;
  return 0;
}

backtrace_state *probe_state() {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  framewalk::set_debug_files(state, false);
  framewalk::init_file_reader(state, WOX_PROBE_PATH, "/nonexistent", nullptr, nullptr);
  return state;
}

// LOOKUPS addresses spread over the program's symbols, a few bytes into
// each.
std::vector<uintptr_t> probe_addresses(backtrace_state *state) {
  std::vector<uintptr_t> all;
  for (auto *module = static_cast<framewalk::module_symbols *>(state->symbol_resolver_data); module;
       module = module->next)
    for (size_t i = 0; i < module->count; ++i)
      if (module->symbols[i].size > 4)
        all.push_back(module->symbols[i].address + 4);
  std::vector<uintptr_t> picked;
  for (size_t i = 0; i < lookups && !all.empty(); ++i)
    picked.push_back(all[i * all.size() / lookups]);
  return picked;
}

void dwarf_first_lookups(benchmark::State &run) {
  int found = 0;
  for (auto _ : run) {
    run.PauseTiming();
    backtrace_state *state = probe_state();
    const std::vector<uintptr_t> addresses = probe_addresses(state);
    run.ResumeTiming();
    for (uintptr_t pc : addresses)
      resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(dwarf_first_lookups)->Iterations(5)->Unit(benchmark::kMillisecond);

void dwarf_repeated_lookups(benchmark::State &run) {
  backtrace_state *state = probe_state();
  const std::vector<uintptr_t> addresses = probe_addresses(state);
  int found = 0;
  for (uintptr_t pc : addresses)
    resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  for (auto _ : run)
    for (uintptr_t pc : addresses)
      resolve_pc_to_lines(state, pc, count_frame, nullptr, &found);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(dwarf_repeated_lookups)->Unit(benchmark::kMicrosecond);

// Builds the module of H and looks each of PCS up, once per iteration.
void build_and_look_up(benchmark::State &run, dwarf_test::harness &h,
                       const std::vector<uintptr_t> &pcs) {
  int found = 0;
  for (auto _ : run) {
    if (!h.build()) {
      run.SkipWithError("the module was not built");
      return;
    }
    for (uintptr_t pc : pcs)
      found += int(h.lookup(pc).size());
    framewalk::release_dwarf_modules(h.state);
    // Files whose units cannot all be read report it on every build.
    h.errors.clear();
    h.errnums.clear();
  }
  benchmark::DoNotOptimize(found);
}

// One unit whose subprograms (the first argument) all name one list of
// ranges (the second), with distinct names: each list is stored once, so
// 4,000 functions cost about what one does, and twice the list twice the
// time.
void dwarf_shared_ranges(benchmark::State &run) {
  const int functions = int(run.range(0));
  const int pairs = int(run.range(1));
  dwarf_test::harness h;
  dwarf_test::write_shared_range_list(h, functions, pairs, [](int k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", k);
    return std::string(name);
  });
  build_and_look_up(run, h, {0x1000 + 16 * uintptr_t(pairs / 2) + 2});
}
BENCHMARK(dwarf_shared_ranges)
    ->ArgNames({"functions", "pairs"})
    ->Args({1, 1000})
    ->Args({1000, 1000})
    ->Args({1, 2000})
    ->Args({2000, 2000})
    ->Args({1, 4000})
    ->Args({4000, 4000})
    ->Unit(benchmark::kMillisecond);

// Units (the first argument) of distinct names that all name one line
// program of the second argument's rows, with one lookup in each: the
// program is read once, so 500 units cost about twice what one does.
void dwarf_shared_lines(benchmark::State &run) {
  const int units = int(run.range(0));
  const int rows = int(run.range(1));
  dwarf_test::harness h;
  dwarf_test::write_shared_line_program(h, units, rows);
  std::vector<uintptr_t> pcs;
  for (int k = 0; k < units; ++k)
    pcs.push_back(0x1000 + k * dwarf_test::line_unit_span(units, rows) + 1);
  build_and_look_up(run, h, pcs);
}
BENCHMARK(dwarf_shared_lines)
    ->ArgNames({"units", "rows"})
    ->Args({1, 100000})
    ->Args({500, 100000})
    ->Args({500, 25000})
    ->Args({500, 50000})
    ->Unit(benchmark::kMillisecond);

// Units (the first argument) that start at successive entries of one
// abbreviation table (the second): views of one copy.
void dwarf_abbreviation_suffixes(benchmark::State &run) {
  dwarf_test::harness h;
  dwarf_test::write_abbreviation_suffixes(h, int(run.range(0)), int(run.range(1)));
  build_and_look_up(run, h, {});
}
BENCHMARK(dwarf_abbreviation_suffixes)
    ->ArgNames({"units", "entries"})
    ->Args({1, 40000})
    ->Args({2000, 40000})
    ->Args({1000, 20000})
    ->Args({4000, 80000})
    ->Unit(benchmark::kMillisecond);

// A 100,000-entry abbreviation table named by one unit, or by 500.
void dwarf_shared_abbreviations(benchmark::State &run) {
  dwarf_test::harness h;
  dwarf_test::write_shared_abbreviation_table(h, int(run.range(0)), 100000);
  build_and_look_up(run, h, {});
}
// DWARF 5 units (the first argument) of distinct names whose DW_AT_ranges
// all name one .debug_rnglists list of 200 ranges, with one lookup: the list
// is kept once, so 400 units cost about what one does beside reading 400
// unit headers, and 1,600 four times 400.
void dwarf_units_sharing_ranges(benchmark::State &run) {
  dwarf_test::harness h;
  const dwarf_test::list_case shape{"units", 5, false, false, false, false};
  dwarf_test::write_units_naming_one_list(h, shape, int(run.range(0)), 200);
  build_and_look_up(run, h, {0x1000 + 16 * 100 + 2});
}
BENCHMARK(dwarf_units_sharing_ranges)
    ->ArgName("units")
    ->Arg(1)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMillisecond);

// One unit over [0x1000, 0x1000 + 32 n) and n units (the argument) inside
// it, unit k over [0x1000 + 32 k, + 16), the first starting where the
// outer one does, with a lookup between each two (where only the outer unit
// holds the pc) and one inside each (where the inner unit, when it is
// odd, has no usable lines and the outer one answers): each lookup finds
// the ranges holding its pc without passing the others, so twice the
// units cost twice the time.
void dwarf_units_inside_one(benchmark::State &run) {
  const int inner = int(run.range(0));
  dwarf_test::harness h;
  dwarf_test::plain_unit_abbrev(h.abbrevs(), 1, false).u8(0);
  dwarf_test::program p;
  p.set_address(0x1000).copy().advance_pc(32 * uint64_t(inner)).end_sequence();
  dwarf_test::line_program(h.lines(), dwarf_test::line_shape{}, {}, {{"/o.c", 0}}, p);
  const uint64_t past_end = h.lines().size();
  auto write_unit = [&](const std::string &name, uint64_t lines, uint64_t low, uint32_t size) {
    dwarf_test::bytes d;
    d.uleb(1).str(name).u32(uint32_t(lines)).u64(low).u32(size);
    dwarf_test::unit(h.info(), 4, false, 0, d);
  };
  write_unit("/o.c", 0, 0x1000, 32 * uint32_t(inner));
  std::vector<uintptr_t> pcs;
  for (int k = 0; k < inner; ++k) {
    write_unit("/i" + std::to_string(k) + ".c", k % 2 ? past_end : 0, 0x1000 + 32 * uint64_t(k),
               16);
    pcs.push_back(0x1000 + 32 * uintptr_t(k) + 4);
    pcs.push_back(0x1000 + 32 * uintptr_t(k) + 20);
  }
  build_and_look_up(run, h, pcs);
}
BENCHMARK(dwarf_units_inside_one)
    ->ArgName("units")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// Units (the second argument) whose ranges all hold one pc (the first
// argument: all equal, each inside the one before, or equal with the units
// naming lists two by two), of which only the last the lookup tries has
// usable lines, with one lookup at that pc: the lookup tries each unit
// once, so four times the units cost about four times the time.
void dwarf_unusable_holders(benchmark::State &run) {
  const int units = int(run.range(1));
  dwarf_test::harness h;
  dwarf_test::write_unusable_holders(h, units, dwarf_test::holders_shape(run.range(0)));
  build_and_look_up(run, h, {0x1000 + uintptr_t(units)});
}
BENCHMARK(dwarf_unusable_holders)
    ->ArgNames({"shape", "units"})
    ->ArgsProduct({{0, 1, 2}, {1000, 4000, 16000}})
    ->Unit(benchmark::kMillisecond);

// One unit's line program of 500,000 or 2,000,000 rows (12 or 48 MB of
// rows): the reading grows linearly, and its tables, mapped afresh, ask for
// large pages, so that the system time stays a small part (user and system
// milliseconds per build beside the time).
void dwarf_large_line_program(benchmark::State &run) {
  dwarf_test::harness h;
  dwarf_test::write_shared_line_program(h, 1, int(run.range(0)));
  rusage start{};
  getrusage(RUSAGE_SELF, &start);
  build_and_look_up(run, h, {0x1001});
  rusage end{};
  getrusage(RUSAGE_SELF, &end);
  const auto ms = [](const timeval &t) {
    return 1e3 * double(t.tv_sec) + 1e-3 * double(t.tv_usec);
  };
  run.counters["user_ms"] =
      benchmark::Counter(ms(end.ru_utime) - ms(start.ru_utime), benchmark::Counter::kAvgIterations);
  run.counters["sys_ms"] =
      benchmark::Counter(ms(end.ru_stime) - ms(start.ru_stime), benchmark::Counter::kAvgIterations);
}
BENCHMARK(dwarf_large_line_program)
    ->ArgName("rows")
    ->Arg(500000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(dwarf_shared_abbreviations)
    ->ArgName("units")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond);

} // namespace
