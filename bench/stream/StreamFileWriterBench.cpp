// Writing a 64 MiB IVF stream of 16 KiB and of 200-byte frames into a file
// (page cache) with the library's writer, against the floor of write(2) of the
// same bytes in 1 MiB blocks and against FFmpeg's IVF muxer writing the same
// packets. Throughput (bytes_per_second, over wall-clock time) and the ratios
// writer/floor and writer/FFmpeg per frame size are the figures. Every run
// truncates the file and writes it whole, as a dump does. The file is made in
// TMPDIR: a memory file system (TMPDIR=/dev/shm) keeps the disk's write-back
// out of the figures.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "IvfTestFile.h"
#include "StreamFileWriter.h"

using TaluvoTest::IvfBytes;
using TaluvoTest::TempFile;
using Vendor::Taluvo::StreamFileWriter;

namespace {

constexpr size_t STREAM_BYTES = size_t{64} << 20;
constexpr size_t BLOCK_BYTES = size_t{1} << 20;
constexpr uint32_t WIDTH = 1920;
constexpr uint32_t HEIGHT = 1080;

// The frames of one stream: their payloads back to back in one buffer, and
// the whole file as the writers must leave it.
struct Stream {
    uint32_t frameSize = 0;
    size_t frames = 0;
    std::vector<uint8_t> payloads;
    std::string file;
};

const Stream &StreamOf(uint32_t frameSize) {
    static Stream streams[2];
    Stream &stream = streams[frameSize > 1000 ? 1 : 0];
    if (stream.frames == 0) {
        stream.frameSize = frameSize;
        stream.frames = (STREAM_BYTES - TaluvoTest::IVF_FILE_HEADER_BYTES) /
                        (TaluvoTest::IVF_FRAME_HEADER_BYTES + frameSize);
        stream.payloads.resize(stream.frames * frameSize);
        std::mt19937 random(frameSize);
        for (uint8_t &byte : stream.payloads) {
            byte = static_cast<uint8_t>(random());
        }
        TaluvoTest::IvfHeaderFields fields;
        fields.fourcc = "VP80";
        fields.width = WIDTH;
        fields.height = HEIGHT;
        fields.frameCount = static_cast<uint32_t>(stream.frames);
        IvfBytes bytes;
        bytes.FileHeader(fields);
        for (size_t i = 0; i < stream.frames; ++i) {
            bytes.FrameHeader(frameSize, i)
                .Append(
                    std::string(reinterpret_cast<const char *>(&stream.payloads[i * frameSize]), frameSize));
        }
        stream.file = bytes.Bytes();
    }
    return stream;
}

const std::string &OutputPath() {
    static const TempFile directory("");
    static const std::string path = directory.Directory() + "/bench.ivf";
    return path;
}

void WriteInBlocks(const Stream &stream) {
    const int fd = open(OutputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t done = 0; done < stream.file.size();) {
        const size_t block = std::min(BLOCK_BYTES, stream.file.size() - done);
        const ssize_t written = write(fd, stream.file.data() + done, block);
        if (written <= 0) {
            break;
        }
        done += static_cast<size_t>(written);
    }
    close(fd);
}

void WriteWithWriter(const Stream &stream) {
    StreamFileWriter writer;
    writer.Open(OutputPath().c_str(), "VP80", WIDTH, HEIGHT, 30, 1);
    for (size_t i = 0; i < stream.frames; ++i) {
        writer.WriteFrame(&stream.payloads[i * stream.frameSize], stream.frameSize, i);
    }
    writer.Close();
}

void WriteWithFfmpeg(const Stream &stream) {
    AVFormatContext *muxer = nullptr;
    avformat_alloc_output_context2(&muxer, nullptr, "ivf", OutputPath().c_str());
    AVStream *video = avformat_new_stream(muxer, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_VP8;  // the muxer filters VP9 and AV1 packets
    video->codecpar->width = WIDTH;
    video->codecpar->height = HEIGHT;
    video->time_base = AVRational{1, 30};
    if (avio_open(&muxer->pb, OutputPath().c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(muxer, nullptr) < 0) {
        std::abort();
    }
    AVPacket *packet = av_packet_alloc();
    for (size_t i = 0; i < stream.frames; ++i) {
        packet->data = const_cast<uint8_t *>(&stream.payloads[i * stream.frameSize]);
        packet->size = static_cast<int>(stream.frameSize);
        packet->pts = static_cast<int64_t>(i);
        packet->dts = packet->pts;
        packet->stream_index = video->index;
        av_write_frame(muxer, packet);
    }
    av_packet_free(&packet);
    av_write_trailer(muxer);
    avio_closep(&muxer->pb);
    avformat_free_context(muxer);
}

using Write = void (*)(const Stream &);

// Argument: the frame size.
void Run(benchmark::State &state, Write write) {
    const Stream &stream = StreamOf(static_cast<uint32_t>(state.range(0)));
    write(stream);
    if (write != WriteWithFfmpeg && TaluvoTest::ReadWholeFile(OutputPath()) != stream.file) {
        state.SkipWithError("the file written is not the stream");
        return;
    }
    for (auto _ : state) {
        write(stream);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.file.size()));
}

void BM_FloorBlocks(benchmark::State &state) {
    Run(state, WriteInBlocks);
}
void BM_WriterFrames(benchmark::State &state) {
    Run(state, WriteWithWriter);
}
void BM_FfmpegMuxer(benchmark::State &state) {
    Run(state, WriteWithFfmpeg);
}

void Arguments(benchmark::internal::Benchmark *bench) {
    bench->ArgName("frameSize")->Arg(16384)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FloorBlocks)->Apply(Arguments);
BENCHMARK(BM_WriterFrames)->Apply(Arguments);
BENCHMARK(BM_FfmpegMuxer)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
