// Reads and writes of binary and XML property lists, ours and libplist's, on the same logical
// content. Inputs: a Manifest-like dictionary, a deeply nested tree and many small strings,
// generated here at about 1 MB and 20 MB of binary image (our writer's: nothing shared), and a
// Manifest-like dictionary and short mostly non-ASCII strings that Python's plistlib writes
// (shared keys and values, UTF-16 text), made by plistlib_inputs.py when the program starts.
// Each read takes the same bytes for both libraries; each write the same tree, whose images
// differ (libplist shares equal values), so the table compares times, not rates.
//
// Every case runs in four heap states. Two in this process, which keeps the memory it frees
// (trim threshold raised, mmap threshold at glibc's largest dynamic one), as a long-running
// application whose heap holds on to its pages:
//   "consolidated": every iteration starts from a consolidated heap (one large allocation,
//   outside the timing, merges the free lists), the most favourable state;
//   "interleaved": no consolidation, and before every iteration the other library's same
//   operation runs (untimed), so each one works in the heap the other and the previous
//   iterations left, as in an application that reads files one after another.
// Two with glibc's defaults untouched, each case in a fresh process of this program (started
// with --qx_heap_child, reading the input from the temporary folder):
//   "defaults alone": only that library's operation runs in the process;
//   "defaults interleaved": as "interleaved", the other library's operation before each one.
// After the runs a table gives each case's time per operation and the ratio libplist / ours
// for every state; then the page faults and heap blocks per binary read in the default
// states, the heap blocks of one read by size, and (in a run without --benchmark_filter) the
// peak heap of our binary read of the 20 MB inputs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <plist/plist.h>
#include <pugixml.hpp>

#include "plistCpp/Plist.hpp"

// Counts of heap blocks (malloc, calloc, realloc and operator new, which goes through malloc)
// and of their requested sizes, for the allocations that one read makes, ours and libplist's;
// switched on only around that count.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<bool> g_counting{false};
static std::atomic<long long> g_blocks{0};
constexpr size_t kSizeClasses = 65;  // requests by 16-byte step up to 1024 bytes, then larger
static std::atomic<long long> g_bySize[kSizeClasses];
static inline void countBlock(size_t n) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  ++g_blocks;
  ++g_bySize[std::min<size_t>(n == 0 ? 0 : (n - 1) / 16, kSizeClasses - 1)];
}
extern "C" void* malloc(size_t n) {
  countBlock(n);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
  countBlock(count * n);
  return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, size_t n) {
  countBlock(n);
  return __libc_realloc(p, n);
}

// Heap accounting for the peak-memory measurement (operator new only: our codec's
// allocations), switched on only around that measurement.
static std::atomic<long long> g_current{0}, g_peak{0};
static bool g_tracking = false;
void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!g_tracking) return p;
  const long long now = g_current += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (!p) return;
  if (g_tracking) g_current -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

std::string hex40(unsigned seed) {
  static const char* d = "0123456789abcdef";
  std::string s(40, '0');
  for (int i = 0; i < 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = d[(seed >> 16) & 15];
  }
  return s;
}

// About 300 bytes of binary image per file entry.
PlistValue manifest(size_t targetBytes) {
  PlistDictionary files;
  const size_t entries = targetBytes / 300;
  for (size_t i = 0; i < entries; ++i) {
    PlistDictionary f;
    f["Domain"] = std::string("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
    f["RelativePath"] = "Message/Media/" + std::to_string(i % 977) + "/" +
                        hex40(static_cast<unsigned>(i)).substr(0, 12) + ".jpg";
    f["Size"] = static_cast<long long>(i * 7919 % 5000000);
    f["Mode"] = 33188LL;
    f["Flags"] = 1LL;
    f["IsDir"] = (i % 17) == 0;
    Plist::Date d;
    d.epochSeconds = 1500000000 + static_cast<int64_t>(i) * 37;
    f["LastModified"] = d;
    f["Digest"] = PlistByteArray(20, static_cast<char>(i));
    PlistDictionary meta;
    meta["UserID"] = 501LL;
    meta["GroupID"] = 501LL;
    meta["InodeNumber"] = static_cast<long long>(1000000 + i);
    f["Meta"] = std::move(meta);
    files[hex40(static_cast<unsigned>(i) * 2654435761u)] = std::move(f);
  }
  PlistDictionary root;
  root["Files"] = std::move(files);
  root["Version"] = std::string("10.0");
  root["IsEncrypted"] = false;
  return PlistValue(std::move(root));
}

// Chains of 400 nested dictionaries, as many as fit the target.
PlistValue deep(size_t targetBytes) {
  PlistArray chains;
  const size_t perChain = 400 * 40;
  for (size_t c = 0; c * perChain < targetBytes; ++c) {
    PlistValue node = PlistValue(std::string("leaf"));
    for (int level = 400; level > 0; --level) {
      PlistDictionary d;
      d["level"] = static_cast<long long>(level);
      d["name"] = std::string("node-") + std::to_string(level);
      d["child"] = std::move(node);
      node = PlistValue(std::move(d));
    }
    chains.push_back(std::move(node));
  }
  return PlistValue(std::move(chains));
}

PlistValue strings(size_t targetBytes) {
  PlistArray a;
  for (size_t i = 0; i * 14 < targetBytes; ++i)
    a.push_back(PlistValue("item-" + std::to_string(i)));
  return PlistValue(std::move(a));
}

struct Input {
  PlistValue tree;
  std::vector<char> binary, xml;
  plist_t peer = nullptr;
};

// The folder of this run's inputs: plistlib's images, and the generated ones written there for
// the processes of the default-heap states.
std::string g_inputDir;

std::vector<char> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool makeInputDir() {
  char folder[] = "/tmp/plist_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  g_inputDir = folder;
  return true;
}

// plistlib's images, written once per run into the input folder.
bool makePlistlibInputs() {
  const std::string command =
      "python3 '" QX_BENCH_SOURCE_DIR "/plistlib_inputs.py' '" + g_inputDir + "'";
  return std::system(command.c_str()) == 0;
}

std::map<std::string, Input>& inputs() {
  static std::map<std::string, Input> all;
  return all;
}

// Merges the chunks that earlier work freed: a request of the large sizes makes glibc's
// allocator consolidate its lists of small free chunks first.
void consolidateHeap() {
  void* volatile block = std::malloc(1 << 20);
  std::free(block);
}

const Input& input(const std::string& name) {
  auto& all = inputs();
  auto it = all.find(name);
  if (it != all.end()) return it->second;
  const size_t size = name.find("20MB") != std::string::npos ? (20u << 20) : (1u << 20);
  Input in;
  if (name.rfind("plistlib", 0) == 0) {
    in.binary = slurp(g_inputDir + "/" + name + ".bplist");
    in.xml = slurp(g_inputDir + "/" + name + ".xml");
    consolidateHeap();
    Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), in.tree);
    consolidateHeap();
    plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &in.peer);
    return all.emplace(name, std::move(in)).first->second;
  }
  if (name.rfind("manifest", 0) == 0)
    in.tree = manifest(size);
  else if (name.rfind("deep", 0) == 0)
    in.tree = deep(size);
  else
    in.tree = strings(size);
  Plist::writePlistBinary(in.binary, in.tree);
  // Both writers get a tree their own reader built from the same bytes, each in a freshly
  // consolidated heap, with the memory layout that reading gives.
  in.tree = PlistValue();
  consolidateHeap();
  Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), in.tree);
  Plist::writePlistXML(in.xml, in.tree);
  consolidateHeap();
  plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &in.peer);
  spill(g_inputDir + "/" + name + ".bplist", in.binary);
  spill(g_inputDir + "/" + name + ".xml", in.xml);
  return all.emplace(name, std::move(in)).first->second;
}

enum Op { BinRead, BinWrite, XmlRead, XmlWrite };
enum Heap { Consolidated, Interleaved, DefaultsAlone, DefaultsInterleaved };

// One operation of our codec; returns the bytes it read or wrote.
size_t runOurs(const Input& in, Op op) {
  switch (op) {
    case BinRead: {
      PlistValue v;
      Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), v);
      benchmark::DoNotOptimize(v);
      return in.binary.size();
    }
    case XmlRead: {
      PlistValue v;
      Plist::readPlist(in.xml.data(), static_cast<int64_t>(in.xml.size()), v);
      benchmark::DoNotOptimize(v);
      return in.xml.size();
    }
    case BinWrite: {
      std::vector<char> out;
      Plist::writePlistBinary(out, in.tree);
      benchmark::DoNotOptimize(out.data());
      return out.size();
    }
    case XmlWrite: {
      std::vector<char> out;
      Plist::writePlistXML(out, in.tree);
      benchmark::DoNotOptimize(out.data());
      return out.size();
    }
  }
  return 0;
}

// The same operation of libplist.
size_t runPeer(const Input& in, Op op) {
  switch (op) {
    case BinRead: {
      plist_t p = nullptr;
      plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &p);
      plist_free(p);
      return in.binary.size();
    }
    case XmlRead: {
      plist_t p = nullptr;
      plist_from_xml(in.xml.data(), static_cast<uint32_t>(in.xml.size()), &p);
      plist_free(p);
      return in.xml.size();
    }
    case BinWrite: {
      char* out = nullptr;
      uint32_t n = 0;
      plist_to_bin(in.peer, &out, &n);
      plist_to_bin_free(out);
      return n;
    }
    case XmlWrite: {
      char* out = nullptr;
      uint32_t n = 0;
      plist_to_xml(in.peer, &out, &n);
      plist_to_xml_free(out);
      return n;
    }
  }
  return 0;
}

// Page faults per operation of the cases run in processes of their own, by benchmark name.
std::map<std::string, double> g_childFaults;
std::string g_self;  // this program's path, for the processes of the default-heap states

const char* kOps[] = {"bin_read", "bin_write", "xml_read", "xml_write"};
const char* kHeaps[] = {"consolidated", "interleaved", "defaults_alone", "defaults_interleaved"};

struct ChildResult {
  bool ok = false;
  double seconds = 0;  // of the timed operations together
  long long faults = 0;
  long long bytes = 0;  // read or written by one operation
};

// Runs n iterations of one case in a new process of this program, with glibc's defaults.
ChildResult runChild(const std::string& name, Op op, bool interleaved, bool oursTimed,
                     long long n) {
  const std::string command =
      "'" + g_self + "' --qx_heap_child=" + (oursTimed ? "ours" : "libplist") + ":" + name + ":" +
      std::to_string(static_cast<int>(op)) + ":" + (interleaved ? "interleaved" : "alone") + ":" +
      std::to_string(n) + ":" + g_inputDir;
  ChildResult r;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return r;
  r.ok = std::fscanf(child, "%lf %lld %lld", &r.seconds, &r.faults, &r.bytes) == 3;
  r.ok = pclose(child) == 0 && r.ok;
  return r;
}

// Times one library's operation. In this process, each iteration first consolidates the heap
// or runs the other library's operation in the heap as it is, outside the timing; the default
// states run the iterations in a process of their own and report the time they took.
void timed(benchmark::State& state, std::string name, Op op, Heap heap, bool oursTimed) {
  const Input& in = input(name);
  if (heap == DefaultsAlone || heap == DefaultsInterleaved) {
    const long long n = static_cast<long long>(state.max_iterations);
    const ChildResult r = runChild(name, op, heap == DefaultsInterleaved, oursTimed, n);
    if (!r.ok) {
      state.SkipWithError("the process of the case failed");
      return;
    }
    for (auto _ : state) state.SetIterationTime(r.seconds / static_cast<double>(n));
    state.SetBytesProcessed(r.bytes * state.iterations());
    g_childFaults[std::string(oursTimed ? "ours/" : "libplist/") + name + "/" + kOps[op] + "/" +
                  kHeaps[heap]] = static_cast<double>(r.faults) / static_cast<double>(n);
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (heap == Consolidated)
      consolidateHeap();
    else
      oursTimed ? runPeer(in, op) : runOurs(in, op);
    state.ResumeTiming();
    bytes = oursTimed ? runOurs(in, op) : runPeer(in, op);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void ours(benchmark::State& state, std::string name, Op op, Heap heap) {
  timed(state, name, op, heap, true);
}
void peer(benchmark::State& state, std::string name, Op op, Heap heap) {
  timed(state, name, op, heap, false);
}

long long minorFaults() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The process of one default-heap case: "LIB:SET:OP:MODE:N:FOLDER" (LIB ours or libplist, OP
// the number of the operation, MODE alone or interleaved). Nothing has touched glibc's
// settings; the process reads the input files, builds the trees the writes need (only its
// own library's when alone), runs N iterations and prints the seconds they took, their page
// faults and the bytes one operation read or wrote.
int childMain(const std::string& spec) {
  std::vector<std::string> f;
  size_t start = 0;
  for (size_t colon; f.size() < 5 && (colon = spec.find(':', start)) != std::string::npos;
       start = colon + 1)
    f.push_back(spec.substr(start, colon - start));
  f.push_back(spec.substr(start));
  if (f.size() != 6) return 2;
  const bool oursTimed = f[0] == "ours", interleaved = f[3] == "interleaved";
  const Op op = static_cast<Op>(std::atoi(f[2].c_str()));
  const long long n = std::atoll(f[4].c_str());
  Input in;
  in.binary = slurp(f[5] + "/" + f[1] + ".bplist");
  in.xml = slurp(f[5] + "/" + f[1] + ".xml");
  if (in.binary.empty() || in.xml.empty()) return 2;
  if (op == BinWrite || op == XmlWrite) {
    if (oursTimed || interleaved)
      Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), in.tree);
    if (!oursTimed || interleaved)
      plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &in.peer);
  }
  double seconds = 0;
  long long faults = 0;
  size_t bytes = 0;
  for (long long i = 0; i < n; ++i) {
    if (interleaved) oursTimed ? runPeer(in, op) : runOurs(in, op);
    const long long faultsBefore = minorFaults();
    const auto t0 = std::chrono::steady_clock::now();
    bytes = oursTimed ? runOurs(in, op) : runPeer(in, op);
    const auto t1 = std::chrono::steady_clock::now();
    faults += minorFaults() - faultsBefore;
    seconds += std::chrono::duration<double>(t1 - t0).count();
  }
  std::printf("%.9f %lld %zu\n", seconds, faults, bytes);
  if (in.peer) plist_free(in.peer);
  return 0;
}

void consolidate(benchmark::State& state) {
  state.PauseTiming();
  consolidateHeap();
  state.ResumeTiming();
}

// pugixml's parse of the XML text alone, with the flags our reader uses: the part of our XML
// read that the parser dependency takes.
void pugixmlParse(benchmark::State& state, std::string name) {
  const Input& in = input(name);
  for (auto _ : state) {
    consolidate(state);
    pugi::xml_document document;
    document.load_buffer(
        in.xml.data(), in.xml.size(),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
        pugi::encoding_auto);
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(in.xml.size()) * state.iterations());
}

// Collects bytes per second by benchmark name for the summary table; with
// --benchmark_repetitions the median of the repetitions is used.
// Collects bytes per second and milliseconds per operation by benchmark name for the summary
// tables; with --benchmark_repetitions the medians of the repetitions are used.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      std::string name = r.run_name.str();
      const size_t manual = name.find("/manual_time");
      if (manual != std::string::npos) name.erase(manual, 12);
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) (median ? medianRates : rates)[name] = it->second;
      (median ? medianTimes : times)[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double find(const std::map<std::string, double>& medians,
                     const std::map<std::string, double>& runs, const std::string& name) {
    auto m = medians.find(name);
    if (m != medians.end()) return m->second;
    auto r = runs.find(name);
    return r != runs.end() ? r->second : 0.0;
  }
  double rate(const std::string& name) const { return find(medianRates, rates, name); }
  double time(const std::string& name) const { return find(medianTimes, times, name); }
  std::map<std::string, double> rates, medianRates, times, medianTimes;
};

// The most frequent request sizes of the blocks counted since the last reset, as
// "size:count" with sizes rounded up to 16 bytes.
std::string commonSizes() {
  std::vector<std::pair<long long, size_t>> classes;
  for (size_t c = 0; c < kSizeClasses; ++c)
    if (g_bySize[c] > 0) classes.emplace_back(g_bySize[c].exchange(0), c);
  std::sort(classes.rbegin(), classes.rend());
  std::string out;
  for (size_t i = 0; i < classes.size() && i < 4; ++i) {
    const size_t c = classes[i].second;
    out += (out.empty() ? "" : " ") +
           (c + 1 == kSizeClasses ? std::string(">1024") : std::to_string(16 * (c + 1))) + ":" +
           std::to_string(classes[i].first);
  }
  return out;
}

// Heap blocks that one binary read of the input allocates, ours and libplist's, with their
// most frequent sizes.
void allocations(const std::string& name) {
  const Input& in = input(name);
  consolidateHeap();
  g_blocks = 0;
  commonSizes();
  g_counting = true;
  {
    PlistValue v;
    Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), v);
    g_counting = false;
  }
  const long long ours = g_blocks.exchange(0);
  const std::string ourSizes = commonSizes();
  plist_t p = nullptr;
  g_counting = true;
  plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &p);
  g_counting = false;
  const long long theirs = g_blocks.exchange(0);
  plist_free(p);
  std::printf("%-22s binary read: %8lld heap blocks (ours: %s), %8lld (libplist: %s)\n",
              name.c_str(), ours, ourSizes.c_str(), theirs, commonSizes().c_str());
}

void peakMemory(const std::string& name) {
  const Input& in = input(name);
  consolidateHeap();
  g_current = 0;
  g_peak = 0;
  const long long base = 0;
  g_tracking = true;
  {
    PlistValue v;
    Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), v);
    std::printf(
        "%-22s binary read: input %.1f MB, peak heap of the read %.1f MB (%.2f x input, result "
        "tree included)\n",
        name.c_str(), in.binary.size() / 1e6, (g_peak.load() - base) / 1e6,
        static_cast<double>(g_peak.load() - base) / in.binary.size());
  }
  g_tracking = false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind("--qx_heap_child=", 0) == 0)
    return childMain(std::string(argv[1]).substr(16));
  char* self = realpath("/proc/self/exe", nullptr);
  g_self = self != nullptr ? self : argv[0];
  std::free(self);
  // Freed memory stays with the process; blocks over 32 MiB (glibc's largest dynamic mmap
  // threshold) are still mapped on their own, as in a long-running process.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // The peak-memory measurement builds every 20 MB input; only a full run makes it.
  bool filtered = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) filtered = true;
  if (!makeInputDir()) {
    std::fprintf(stderr, "no temporary folder for the inputs\n");
    return 1;
  }
  const bool plistlib = makePlistlibInputs();
  if (!plistlib)
    std::fprintf(stderr, "plistlib inputs not made (python3 missing?): their cases are left out\n");
  std::vector<std::string> sets = {"manifest_1MB", "manifest_20MB", "deep_1MB",
                                   "deep_20MB",    "strings_1MB",   "strings_20MB"};
  if (plistlib)
    for (const char* set : {"plistlib_manifest_1MB", "plistlib_manifest_20MB", "plistlib_short_1MB",
                            "plistlib_short_20MB"})
      sets.push_back(set);
  for (const std::string& set : sets) {
    for (int op = 0; op < 4; ++op) {
      for (int heap = 0; heap < 4; ++heap) {
        const std::string suffix = set + "/" + kOps[op] + "/" + kHeaps[heap];
        const Heap h = static_cast<Heap>(heap);
        auto* a = benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), ours, set,
                                               static_cast<Op>(op), h);
        auto* b = benchmark::RegisterBenchmark(("libplist/" + suffix).c_str(), peer, set,
                                               static_cast<Op>(op), h);
        for (auto* r : {a, b}) {
          r->Unit(benchmark::kMillisecond);
          if (h == DefaultsAlone || h == DefaultsInterleaved) r->UseManualTime();
        }
      }
    }
    benchmark::RegisterBenchmark(("pugixml/" + set + "/xml_parse").c_str(), pugixmlParse, set)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Time per operation on the same logical content; ratio = libplist's time / ours (above 1:
  // ours is faster).
  std::printf("\n%-22s %-10s", "", "");
  for (const char* heap :
       {"consolidated heap", "interleaved heap", "defaults, alone", "defaults, interleaved"})
    std::printf(" %29s  ", heap);
  std::printf("\n%-22s %-10s", "input", "operation");
  for (int heap = 0; heap < 4; ++heap)
    std::printf(" %9s %9s %9s  ", "ours ms", "libplist", "ratio");
  std::printf("\n");
  for (const std::string& set : sets) {
    for (const char* op : kOps) {
      std::string line;
      bool any = false;
      for (const char* heap : kHeaps) {
        const std::string suffix = set + "/" + op + "/" + heap;
        const double a = collector.time("ours/" + suffix), b = collector.time("libplist/" + suffix);
        char cell[64];
        if (a > 0.0 && b > 0.0) {
          std::snprintf(cell, sizeof cell, "%9.2f %9.2f %9.2f", a, b, b / a);
          any = true;
        } else if (a > 0.0) {
          std::snprintf(cell, sizeof cell, "%9.2f %9s %9s", a, "-", "-");
          any = true;
        } else {
          std::snprintf(cell, sizeof cell, "%9s %9s %9s", "-", "-", "-");
        }
        line += line.empty() ? std::string(cell) : std::string("   ") + cell;
      }
      if (any) std::printf("%-22s %-10s %s\n", set.c_str(), op, line.c_str());
    }
  }
  std::printf("\n");
  // Page faults of one binary read in the processes of the default states.
  bool faultsHeader = false;
  for (const std::string& set : sets) {
    std::string line;
    for (const char* heap : {"defaults_alone", "defaults_interleaved"}) {
      const std::string suffix = set + "/bin_read/" + heap;
      auto a = g_childFaults.find("ours/" + suffix), b = g_childFaults.find("libplist/" + suffix);
      char cell[64];
      if (a != g_childFaults.end() && b != g_childFaults.end())
        std::snprintf(cell, sizeof cell, "%10.0f %10.0f", a->second, b->second);
      else
        std::snprintf(cell, sizeof cell, "%10s %10s", "-", "-");
      line += std::string("   ") + cell;
    }
    if (line.find_first_not_of(" -") == std::string::npos) continue;
    if (!faultsHeader) {
      std::printf("%-22s    %21s    %21s\n%-22s    %10s %10s    %10s %10s\n",
                  "page faults per binary read", "defaults, alone", "defaults, interleaved",
                  "input", "ours", "libplist", "ours", "libplist");
      faultsHeader = true;
    }
    std::printf("%-22s %s\n", set.c_str(), line.c_str());
  }
  std::printf("\n");
  // The XML parser's share: our XML read cannot run faster than pugixml's parse alone.
  for (const std::string& set : sets) {
    const double parse = collector.rate("pugixml/" + set + "/xml_parse");
    const double peer = collector.rate("libplist/" + std::string(set) + "/xml_read/consolidated");
    if (parse == 0.0 || peer == 0.0) continue;
    std::printf("%-22s pugixml parse alone %7.1f MB/s, %.2f x libplist's whole XML read\n",
                set.c_str(), parse / 1e6, parse / peer);
  }
  std::printf("\n");
  for (const std::string& set : sets)
    if (inputs().count(set)) allocations(set);
  std::printf("\n");
  if (!filtered)
    for (const char* set : {"manifest_20MB", "deep_20MB", "strings_20MB", "plistlib_manifest_20MB",
                            "plistlib_short_20MB"})
      if (plistlib || std::string(set).rfind("plistlib", 0) != 0) peakMemory(set);
  for (auto& e : inputs()) plist_free(e.second.peer);
  std::system(("rm -rf '" + g_inputDir + "'").c_str());
  return 0;
}
