// Reads and writes of binary and XML property lists, ours and libplist's, on the same logical
// content. Inputs: a Manifest-like dictionary, a deeply nested tree and many small strings,
// generated here at about 1 MB and 20 MB of binary image (our writer's: nothing shared), and a
// Manifest-like dictionary and short mostly non-ASCII strings that Python's plistlib writes
// (shared keys and values, UTF-16 text), made by plistlib_inputs.py when the program starts.
// Each read takes the same bytes for both libraries; each write the same tree, whose images
// differ (libplist shares equal values), so the table compares times, not rates.
//
// Every case runs in two heap states. "consolidated": every iteration starts from a
// consolidated heap (one large allocation, outside the timing, merges the free lists), the
// most favourable state. "interleaved": no consolidation, and before every iteration the other
// library's same operation runs (untimed), so each one works in the heap the other and the
// previous iterations left, as in an application that reads files one after another. glibc
// hands back the chunks a freed tree leaves in the order they were freed, so the second state
// is several times slower for both libraries on large trees.
//
// The process keeps the memory it frees (trim threshold raised, mmap threshold at glibc's
// largest dynamic one), as a long-running application's heap holds on to its pages.
// After the runs a table gives each case's time per operation and the ratio libplist / ours
// for both states, and (in a run without --benchmark_filter) the peak heap of our binary read
// of the 20 MB inputs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <atomic>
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

// Counts of heap blocks (malloc, calloc and operator new, which goes through malloc), for the
// allocations that one read makes, ours and libplist's; switched on only around that count.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
static std::atomic<bool> g_counting{false};
static std::atomic<long long> g_blocks{0};
extern "C" void* malloc(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_blocks;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_blocks;
    return __libc_calloc(count, n);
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
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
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
        f["RelativePath"] = "Message/Media/" + std::to_string(i % 977) + "/" + hex40(static_cast<unsigned>(i)).substr(0, 12) + ".jpg";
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
    for (size_t i = 0; i * 14 < targetBytes; ++i) a.push_back(PlistValue("item-" + std::to_string(i)));
    return PlistValue(std::move(a));
}

struct Input {
    PlistValue tree;
    std::vector<char> binary, xml;
    plist_t peer = nullptr;
};

std::string g_plistlibDir;

std::vector<char> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// plistlib's images, written once per run into a temporary folder.
bool makePlistlibInputs() {
    char folder[] = "/tmp/plist_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    g_plistlibDir = folder;
    const std::string command = "python3 '" QX_BENCH_SOURCE_DIR "/plistlib_inputs.py' '" + g_plistlibDir + "'";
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
        in.binary = slurp(g_plistlibDir + "/" + name + ".bplist");
        in.xml = slurp(g_plistlibDir + "/" + name + ".xml");
        consolidateHeap();
        Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), in.tree);
        consolidateHeap();
        plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &in.peer);
        return all.emplace(name, std::move(in)).first->second;
    }
    if (name.rfind("manifest", 0) == 0) in.tree = manifest(size);
    else if (name.rfind("deep", 0) == 0) in.tree = deep(size);
    else in.tree = strings(size);
    Plist::writePlistBinary(in.binary, in.tree);
    // Both writers get a tree their own reader built from the same bytes, each in a freshly
    // consolidated heap, with the memory layout that reading gives.
    in.tree = PlistValue();
    consolidateHeap();
    Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), in.tree);
    Plist::writePlistXML(in.xml, in.tree);
    consolidateHeap();
    plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &in.peer);
    return all.emplace(name, std::move(in)).first->second;
}

enum Op { BinRead, BinWrite, XmlRead, XmlWrite };
enum Heap { Consolidated, Interleaved };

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

// Times one library's operation; outside the timing, each iteration first consolidates the
// heap, or runs the other library's operation in the heap as it is.
void timed(benchmark::State& state, std::string name, Op op, Heap heap, bool oursTimed) {
    const Input& in = input(name);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (heap == Consolidated) consolidateHeap();
        else oursTimed ? runPeer(in, op) : runOurs(in, op);
        state.ResumeTiming();
        bytes = oursTimed ? runOurs(in, op) : runPeer(in, op);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void ours(benchmark::State& state, std::string name, Op op, Heap heap) { timed(state, name, op, heap, true); }
void peer(benchmark::State& state, std::string name, Op op, Heap heap) { timed(state, name, op, heap, false); }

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
        document.load_buffer(in.xml.data(), in.xml.size(),
                             pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
                             pugi::encoding_auto);
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(in.xml.size()) * state.iterations());
}

const char* kOps[] = {"bin_read", "bin_write", "xml_read", "xml_write"};

// Collects bytes per second by benchmark name for the summary table; with
// --benchmark_repetitions the median of the repetitions is used.
// Collects bytes per second and milliseconds per operation by benchmark name for the summary
// tables; with --benchmark_repetitions the medians of the repetitions are used.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) (median ? medianRates : rates)[r.run_name.str()] = it->second;
            (median ? medianTimes : times)[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double find(const std::map<std::string, double>& medians, const std::map<std::string, double>& runs,
                       const std::string& name) {
        auto m = medians.find(name);
        if (m != medians.end()) return m->second;
        auto r = runs.find(name);
        return r != runs.end() ? r->second : 0.0;
    }
    double rate(const std::string& name) const { return find(medianRates, rates, name); }
    double time(const std::string& name) const { return find(medianTimes, times, name); }
    std::map<std::string, double> rates, medianRates, times, medianTimes;
};

// Heap blocks that one binary read of the input allocates, ours and libplist's.
void allocations(const std::string& name) {
    const Input& in = input(name);
    consolidateHeap();
    g_blocks = 0;
    g_counting = true;
    {
        PlistValue v;
        Plist::readPlist(in.binary.data(), static_cast<int64_t>(in.binary.size()), v);
    }
    const long long ours = g_blocks.exchange(0);
    plist_t p = nullptr;
    plist_from_bin(in.binary.data(), static_cast<uint32_t>(in.binary.size()), &p);
    const long long theirs = g_blocks.load();
    g_counting = false;
    plist_free(p);
    std::printf("%-22s binary read: %lld heap blocks (ours), %lld (libplist)\n", name.c_str(), ours, theirs);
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
        std::printf("%-22s binary read: input %.1f MB, peak heap of the read %.1f MB (%.2f x input, result tree included)\n",
                    name.c_str(), in.binary.size() / 1e6, (g_peak.load() - base) / 1e6,
                    static_cast<double>(g_peak.load() - base) / in.binary.size());
    }
    g_tracking = false;
}

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process; blocks over 32 MiB (glibc's largest dynamic mmap
    // threshold) are still mapped on their own, as in a long-running process.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The peak-memory measurement builds every 20 MB input; only a full run makes it.
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) filtered = true;
    const bool plistlib = makePlistlibInputs();
    if (!plistlib) std::fprintf(stderr, "plistlib inputs not made (python3 missing?): their cases are left out\n");
    std::vector<std::string> sets = {"manifest_1MB", "manifest_20MB", "deep_1MB", "deep_20MB", "strings_1MB", "strings_20MB"};
    if (plistlib)
        for (const char* set : {"plistlib_manifest_1MB", "plistlib_manifest_20MB", "plistlib_short_1MB", "plistlib_short_20MB"})
            sets.push_back(set);
    const char* heaps[] = {"consolidated", "interleaved"};
    for (const std::string& set : sets) {
        for (int op = 0; op < 4; ++op) {
            for (int heap = 0; heap < 2; ++heap) {
                const std::string suffix = set + "/" + kOps[op] + "/" + heaps[heap];
                benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), ours, set, static_cast<Op>(op), static_cast<Heap>(heap))
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("libplist/" + suffix).c_str(), peer, set, static_cast<Op>(op), static_cast<Heap>(heap))
                    ->Unit(benchmark::kMillisecond);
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
    std::printf("\n%-22s %-10s %29s   %29s\n", "", "", "consolidated heap", "interleaved heap");
    std::printf("%-22s %-10s %9s %9s %9s   %9s %9s %9s\n", "input", "operation", "ours ms", "libplist", "ratio",
                "ours ms", "libplist", "ratio");
    for (const std::string& set : sets) {
        for (const char* op : kOps) {
            std::string line;
            bool any = false;
            for (const char* heap : heaps) {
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
    // The XML parser's share: our XML read cannot run faster than pugixml's parse alone.
    for (const std::string& set : sets) {
        const double parse = collector.rate("pugixml/" + set + "/xml_parse");
        const double peer = collector.rate("libplist/" + std::string(set) + "/xml_read/consolidated");
        if (parse == 0.0 || peer == 0.0) continue;
        std::printf("%-22s pugixml parse alone %7.1f MB/s, %.2f x libplist's whole XML read\n", set.c_str(), parse / 1e6,
                    parse / peer);
    }
    std::printf("\n");
    for (const std::string& set : sets)
        if (inputs().count(set)) allocations(set);
    std::printf("\n");
    if (!filtered)
        for (const char* set : {"manifest_20MB", "deep_20MB", "strings_20MB", "plistlib_manifest_20MB", "plistlib_short_20MB"})
            if (plistlib || std::string(set).rfind("plistlib", 0) != 0) peakMemory(set);
    for (auto& e : inputs()) plist_free(e.second.peer);
    if (!g_plistlibDir.empty()) std::system(("rm -rf '" + g_plistlibDir + "'").c_str());
    return 0;
}
