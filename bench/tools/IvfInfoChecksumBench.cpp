// taluvo-ivf-info --checksums over a 512 MiB IVF stream of 64 KiB frames in
// the page cache, against zlib's bare crc32 pass over the same file (read in
// 1 MiB blocks, the CRC-32 of each block folded in). Wall-clock time per pass;
// the figure is the ratio tool / zlib (1.0 or less: the tool keeps up with
// the bare pass). The tool runs as a child process with its report thrown
// away, as a user runs it; the file is made once in TMPDIR (and removed at
// the end) and read once before, so that both passes read it from memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr uint64_t STREAM_BYTES = uint64_t{512} << 20;
constexpr uint32_t FRAME_BYTES = 64u << 10;
constexpr size_t BLOCK_BYTES = size_t{1} << 20;

void Store(std::string &to, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        to += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Reads the whole file in blocks; the CRC-32 of its bytes when crc is set.
uint32_t ReadAll(const std::string &path, bool crc) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> block(BLOCK_BYTES);
    uLong value = crc32(0, nullptr, 0);
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) {
        if (crc) {
            value = crc32(value, block.data(), static_cast<uInt>(got));
        }
    }
    close(fd);
    return static_cast<uint32_t>(value);
}

// The file, removed when the program ends.
struct StreamFile {
    std::string path;
    ~StreamFile() { unlink(path.c_str()); }
};

// The stream, made on first use and left in the page cache.
const std::string &StreamPath() {
    static const StreamFile stream{[] {
        const char *directory = std::getenv("TMPDIR");
        std::string name =
            std::string(directory != nullptr ? directory : "/tmp") + "/taluvo-checksum-bench.ivf";
        std::string header = "DKIF";
        Store(header, 0, 2);
        Store(header, 32, 2);
        header += "VP90";
        Store(header, 1920, 2);
        Store(header, 1080, 2);
        Store(header, 30, 4);
        Store(header, 1, 4);
        const uint64_t frames = (STREAM_BYTES - 32) / (12 + FRAME_BYTES);
        Store(header, frames, 4);
        Store(header, 0, 4);
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file << header;
        std::string payload(FRAME_BYTES, '\0');
        uint32_t state = 1;
        for (uint64_t i = 0; i < frames; ++i) {
            for (char &byte : payload) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            std::string frameHeader;
            Store(frameHeader, FRAME_BYTES, 4);
            Store(frameHeader, i, 8);
            file << frameHeader << payload;
        }
        file.close();
        ReadAll(name, false);
        return name;
    }()};
    return stream.path;
}

void BM_ToolChecksums(benchmark::State &state) {
    const std::string &path = StreamPath();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string tool = TALUVO_IVF_INFO_TOOL;
    std::string mode = "--checksums";
    std::string file = path;
    char *argv[] = {tool.data(), mode.data(), file.data(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("taluvo-ivf-info --checksums failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(STREAM_BYTES));
}
BENCHMARK(BM_ToolChecksums)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCrc32(benchmark::State &state) {
    const std::string &path = StreamPath();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAll(path, true));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(STREAM_BYTES));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
