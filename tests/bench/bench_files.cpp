// Benchmarks of the package's file work, linked with the Linux program's own file functions
// (the desktop backend: a file put on the disk is flushed and fsync'ed, as when a player runs
// it). Each measures a baseline in the same run and reports the ratio:
//   pack/copy       PackFiles against a plain copy of the same eighteen sources into one file
//                   through one COPY_CHUNK buffer, digested on the way, put on the disk with
//                   the same PlatSyncFile;
//   extract/copy    ExtractFile of every entry against a plain copy of each entry's bytes out
//                   of the package into its own file, digested and put on the disk likewise;
//   verify/digest   VerifyPackage against the digest alone over the entries' bytes held in
//                   memory (verify/read_digest: against reading them from the file and
//                   digesting them, to tell the reading's cost from the check's own);
//   peak_memory     the peak resident memory a fresh process gains packing, checking and
//                   extracting, for two sizes of file: it must not follow the size.
// Run: build/native/tests/kv_bench_files  (not part of the test run). The files go to a
// temporary folder under /tmp, removed afterwards.
#include "bench/paired.h"
#include "engine/package.h"
#include "platform/platform.h"
#include "support/tempdir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int64_t MIB = 1024 * 1024;

// Pseudo-random bytes, different for every source: nothing in the path can shortcut them.
void FillBytes(unsigned char* bytes, size_t count, uint64_t* state)
{
    for (size_t i = 0; i < count; ++i) {
        *state ^= *state << 13;
        *state ^= *state >> 7;
        *state ^= *state << 17;
        bytes[i] = static_cast<unsigned char>(*state >> 24);
    }
}

bool WriteSource(const char* name, int64_t size, uint64_t seed)
{
    FILE* file = fopen(name, "wb");
    if (!file) return false;
    std::vector<unsigned char> chunk(COPY_CHUNK);
    bool ok = true;
    for (int64_t left = size; ok && left > 0;) {
        const size_t n = left > COPY_CHUNK ? static_cast<size_t>(COPY_CHUNK) : static_cast<size_t>(left);
        FillBytes(chunk.data(), n, &seed);
        ok = fwrite(chunk.data(), 1, n, file) == n;
        left -= static_cast<int64_t>(n);
    }
    return fclose(file) == 0 && ok;
}

// Eighteen sources of total/18 bytes each in a temporary folder, the current directory while
// the object lives.
struct SOURCES {
    TEMPDIR dir;
    int64_t sizes[FILE_COUNT];
    int64_t total = 0;
    bool ok = !dir.Path().empty();

    explicit SOURCES(int64_t bytes)
    {
        for (int i = 0; i < FILE_COUNT; ++i) {
            sizes[i] = bytes / FILE_COUNT + (i == FILE_COUNT - 1 ? bytes % FILE_COUNT : 0);
            total += sizes[i];
            ok = ok && WriteSource(FileTable[i].name, sizes[i], 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i));
        }
    }
};

// The work of the packer without the packer: every source appended to one new file through
// one buffer of COPY_CHUNK bytes, each digested as it goes, and the file put on the disk as
// the packer puts its package.
bool PlainPackCopy(unsigned char* buffer)
{
    FILE* out = PlatOpenFile("copy.dat", "wb");
    if (!out) return false;
    bool ok = true;
    for (int i = 0; ok && i < FILE_COUNT; ++i) {
        FILE* in = PlatOpenFile(FileTable[i].name, "rb");
        PLATDIGEST digest;
        ok = in && PlatDigestBegin(&digest);
        size_t n = 0;
        while (ok && (n = fread(buffer, 1, COPY_CHUNK, in)) > 0)
            ok = fwrite(buffer, 1, n, out) == n && PlatDigestAdd(&digest, buffer, n);
        unsigned char sum[PLAT_DIGEST_SIZE];
        ok = ok && PlatDigestFinish(&digest, sum);
        if (in) PlatCloseFile(in);
    }
    ok = PlatSyncFile(out) && ok;
    return PlatCloseFile(out) && ok;
}

std::string OutName(const char* prefix, int index)
{
    char name[32];
    snprintf(name, sizeof name, "%s-%02d", prefix, index);
    return name;
}

void RemoveOutputs(const char* prefix)
{
    for (int i = 0; i < FILE_COUNT; ++i) std::remove(OutName(prefix, i).c_str());
}

// The work of the extractor without the extractor: each entry's bytes copied from the package
// into a new file of its own through one COPY_CHUNK buffer, digested as they go, and the file
// put on the disk as the extractor puts its destination.
bool PlainExtractCopy(const int64_t* sizes, unsigned char* buffer)
{
    FILE* package = PlatOpenFile(PACKAGE_NAME, "rb");
    if (!package) return false;
    bool ok = fseeko(package, PACKAGE_HEADER_SIZE, SEEK_SET) == 0;
    for (int i = 0; ok && i < FILE_COUNT; ++i) {
        FILE* out = PlatOpenFile(OutName("copy", i).c_str(), "wb");
        PLATDIGEST digest;
        ok = out && PlatDigestBegin(&digest);
        for (int64_t left = sizes[i]; ok && left > 0;) {
            const size_t n = left > COPY_CHUNK ? static_cast<size_t>(COPY_CHUNK) : static_cast<size_t>(left);
            ok = fread(buffer, 1, n, package) == n && fwrite(buffer, 1, n, out) == n &&
                 PlatDigestAdd(&digest, buffer, n);
            left -= static_cast<int64_t>(n);
        }
        unsigned char sum[PLAT_DIGEST_SIZE];
        ok = ok && PlatDigestFinish(&digest, sum) && PlatSyncFile(out);
        if (out) ok = PlatCloseFile(out) && ok;
    }
    PlatCloseFile(package);
    return ok;
}

int64_t Bytes(const benchmark::State& state)
{
    return state.range(0) * MIB;
}

void BM_Pack(benchmark::State& state)
{
    SOURCES sources(Bytes(state));
    if (!sources.ok) {
        state.SkipWithError("cannot write the sources");
        return;
    }
    std::vector<unsigned char> buffer(COPY_CHUNK);
    PAIR pair;
    // Each run writes a new file: the last run's output is removed, untimed, before it.
    pair.beforeBaseline = [] { std::remove("copy.dat"); };
    pair.baseline = [&] { return PlainPackCopy(buffer.data()); };
    pair.beforeSubject = [] { std::remove(PACKAGE_NAME); };
    pair.subject = [] { return PackFiles(); };
    RunPaired(state, pair, sources.total, ">= 0.9");
}
// Fewer rounds of the larger size: each round of it takes a second or so.
BENCHMARK(BM_Pack)->Name("pack/copy")->ArgName("MiB")->Arg(18)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Name("pack/copy")->ArgName("MiB")->Arg(180)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Extract(benchmark::State& state)
{
    SOURCES sources(Bytes(state));
    if (!sources.ok || !PackFiles()) {
        state.SkipWithError("cannot make the package");
        return;
    }
    std::vector<unsigned char> buffer(COPY_CHUNK);
    PAIR pair;
    pair.beforeBaseline = [] { RemoveOutputs("copy"); };
    pair.baseline = [&] { return PlainExtractCopy(sources.sizes, buffer.data()); };
    pair.beforeSubject = [] { RemoveOutputs("out"); };
    pair.subject = [] {
        unsigned char fault = 0;
        for (int i = 0; i < FILE_COUNT; ++i)
            if (!ExtractFile(i, OutName("out", i).c_str(), &fault)) return false;
        return true;
    };
    RunPaired(state, pair, sources.total, ">= 0.9");
}
BENCHMARK(BM_Extract)->Name("extract/copy")->ArgName("MiB")->Arg(18)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extract)->Name("extract/copy")->ArgName("MiB")->Arg(180)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// A package of Bytes(state) bytes in a temporary folder, and its entries' bytes in memory.
struct PACKAGEBYTES {
    SOURCES sources;
    std::vector<unsigned char> data;
    bool ok = false;

    explicit PACKAGEBYTES(int64_t bytes) : sources(bytes), data(static_cast<size_t>(sources.total))
    {
        if (!sources.ok || !PackFiles()) return;
        FILE* package = fopen(PACKAGE_NAME, "rb");
        ok = package && fseeko(package, PACKAGE_HEADER_SIZE, SEEK_SET) == 0 &&
             fread(data.data(), 1, data.size(), package) == data.size();
        if (package) fclose(package);
    }
};

// The digest of each entry, with the digest library alone over the bytes in memory.
bool DigestEntries(const PACKAGEBYTES& p)
{
    const unsigned char* at = p.data.data();
    for (int i = 0; i < FILE_COUNT; ++i) {
        PLATDIGEST digest;
        unsigned char sum[PLAT_DIGEST_SIZE];
        const size_t size = static_cast<size_t>(p.sources.sizes[i]);
        if (!PlatDigestBegin(&digest) || !PlatDigestAdd(&digest, at, size) || !PlatDigestFinish(&digest, sum))
            return false;
        benchmark::DoNotOptimize(sum);
        at += size;
    }
    return true;
}

// The digest of each entry as it is read from the package through one COPY_CHUNK buffer.
bool ReadAndDigestEntries(const PACKAGEBYTES& p, unsigned char* buffer)
{
    FILE* package = PlatOpenFile(PACKAGE_NAME, "rb");
    if (!package) return false;
    bool ok = fseeko(package, PACKAGE_HEADER_SIZE, SEEK_SET) == 0;
    for (int i = 0; ok && i < FILE_COUNT; ++i) {
        PLATDIGEST digest;
        unsigned char sum[PLAT_DIGEST_SIZE];
        ok = PlatDigestBegin(&digest);
        for (int64_t left = p.sources.sizes[i]; ok && left > 0;) {
            const size_t n = left > COPY_CHUNK ? static_cast<size_t>(COPY_CHUNK) : static_cast<size_t>(left);
            ok = fread(buffer, 1, n, package) == n && PlatDigestAdd(&digest, buffer, n);
            left -= static_cast<int64_t>(n);
        }
        ok = ok && PlatDigestFinish(&digest, sum);
    }
    PlatCloseFile(package);
    return ok;
}

// The check against the digest library alone over the same bytes.
void BM_Verify(benchmark::State& state)
{
    PACKAGEBYTES p(Bytes(state));
    if (!p.ok) {
        state.SkipWithError("cannot make the package");
        return;
    }
    PAIR pair;
    pair.baseline = [&] { return DigestEntries(p); };
    pair.subject = [] { return VerifyPackage(); };
    RunPaired(state, pair, p.sources.total, ">= 0.9");
}
BENCHMARK(BM_Verify)->Name("verify/digest")->ArgName("MiB")->Arg(18)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verify)->Name("verify/digest")->ArgName("MiB")->Arg(180)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// For reading the one above: the check against a plain read of the same bytes from the
// package through one COPY_CHUNK buffer with the digest. What verify/digest loses and this
// one does not is the cost of reading the file at all.
void BM_VerifyRead(benchmark::State& state)
{
    PACKAGEBYTES p(Bytes(state));
    if (!p.ok) {
        state.SkipWithError("cannot make the package");
        return;
    }
    std::vector<unsigned char> buffer(COPY_CHUNK);
    PAIR pair;
    pair.baseline = [&] { return ReadAndDigestEntries(p, buffer.data()); };
    pair.subject = [] { return VerifyPackage(); };
    RunPaired(state, pair, p.sources.total, nullptr);
}
BENCHMARK(BM_VerifyRead)->Name("verify/read_digest")->ArgName("MiB")->Arg(18)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Peak memory ----

// A figure from /proc/self/status ("VmHWM", "VmRSS") in KiB, or -1.
long StatusKiB(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status))
        if (strncmp(line, field, length) == 0 && line[length] == ':') kib = strtol(line + length + 1, nullptr, 10);
    fclose(status);
    return kib;
}

// Makes the kernel's record of the peak start again from the present resident size.
bool ResetPeak()
{
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, "5", 1) == 1;
    close(fd);
    return ok;
}

struct PEAKS {
    long start;    // resident KiB before the work
    long pack;     // the peak after PackFiles
    long verify;   // after VerifyPackage
    long extract;  // after ExtractFile of the largest entry
    int ok;
};

// Eighteen sources whose first is `largest` bytes and whose other seventeen share as many
// again; made sparse, so that no disk space nor time goes into them. The peaks of packing,
// checking the package and extracting the largest entry.
PEAKS MeasurePeaks(int64_t largest)
{
    PEAKS peaks{-1, -1, -1, -1, 0};
    TEMPDIR dir;
    if (dir.Path().empty()) return peaks;
    for (int i = 0; i < FILE_COUNT; ++i) {
        const int64_t size = i == 0 ? largest : largest / (FILE_COUNT - 1);
        int fd = open(FileTable[i].name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool made = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
        if (fd >= 0) close(fd);
        if (!made) return peaks;
    }
    if (!ResetPeak()) return peaks;
    peaks.start = StatusKiB("VmHWM");
    bool ok = PackFiles();
    peaks.pack = StatusKiB("VmHWM");
    ok = ok && VerifyPackage();
    peaks.verify = StatusKiB("VmHWM");
    unsigned char fault = 0;
    ok = ok && ExtractFile(0, "out.bin", &fault);
    peaks.extract = StatusKiB("VmHWM");
    peaks.ok = ok && peaks.start > 0;
    return peaks;
}

// A fresh process per size: a child forked for the measurement, the peaks sent back through a
// pipe. Its own temporary folder is gone before it ends.
void BM_PeakMemory(benchmark::State& state)
{
    const int64_t largest = Bytes(state);
    PEAKS peaks{-1, -1, -1, -1, 0};
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) break;
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const PEAKS found = MeasurePeaks(largest);
            const bool sent = write(pipeEnds[1], &found, sizeof found) == static_cast<ssize_t>(sizeof found);
            _exit(sent ? 0 : 1);
        }
        close(pipeEnds[1]);
        if (child < 0 || read(pipeEnds[0], &peaks, sizeof peaks) != static_cast<ssize_t>(sizeof peaks)) peaks.ok = 0;
        close(pipeEnds[0]);
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
    }
    if (!peaks.ok) {
        state.SkipWithError("the measuring process failed (is /proc/self/clear_refs writable?)");
        return;
    }
    state.counters["pack_KiB"] = static_cast<double>(peaks.pack - peaks.start);
    state.counters["verify_KiB"] = static_cast<double>(peaks.verify - peaks.start);
    state.counters["extract_KiB"] = static_cast<double>(peaks.extract - peaks.start);
    state.counters["start_KiB"] = static_cast<double>(peaks.start);
    SetPeakGrowth(state, static_cast<double>(peaks.extract - peaks.start), 1024);
}
BENCHMARK(BM_PeakMemory)->Name("peak_memory")->ArgName("largest_MiB")->Arg(1)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithSummary(argc, argv);
}
